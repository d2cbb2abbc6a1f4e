// lq73panel: a window that meets a camera through the C++ layer.
//   lq73panel [--model NAME | --usb VID:PID | --no-open] [--no-box]
//             [--capture FILE.bmp [--capture-after MS]]
#include <windows.h>

#include <cstdio>
#include <string>

#include "models.h"
#include "numbers.h"
#include "panel.h"

namespace {

constexpr int kExitUsage = 2;
constexpr long long kMaxCaptureAfterMs = 10LL * 60 * 1000;

// A program without a console: its user sees a box, not stderr (which a
// script still gets).
int usage(const std::string &why) {
  const std::string text =
      "lq73panel: " + why +
      "\n\n"
      "usage: lq73panel [--model NAME | --usb VID:PID | --no-open] [--no-box]\n"
      "                 [--capture FILE.bmp [--capture-after MS]]\n"
      "  --model NAME     open a model at start (default LQ40, selector 0x3322)\n"
      "  --usb VID:PID    open by USB identity at start\n"
      "  --no-open        open nothing at start\n"
      "  --no-box         list the library's boxes only, never show them\n"
      "  --capture FILE   write a BMP of the panel after MS milliseconds\n"
      "                   (default 3000), then close\n";
  std::fputs(text.c_str(), stderr);
  const std::wstring wide(text.begin(), text.end());
  MessageBoxW(nullptr, wide.c_str(), L"lq73panel", MB_OK | MB_ICONERROR);
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  uvclq73::panel::PanelOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasNext = i + 1 < argc;
    std::string why;
    if (arg == "--model" && hasNext) {
      options.open = uvclq73::panel::PanelOptions::kModel;
      if (!uvclq73::tools::resolveModel(argv[++i], options.selector, why)) return usage(why);
    } else if (arg == "--usb" && hasNext) {
      options.open = uvclq73::panel::PanelOptions::kUsb;
      if (!uvclq73::tools::parseUsbId(argv[++i], options.usb))
        return usage("malformed USB identity '" + std::string(argv[i]) + "'");
    } else if (arg == "--no-open") {
      options.open = uvclq73::panel::PanelOptions::kNothing;
    } else if (arg == "--no-box") {
      options.dismissBoxes = true;
    } else if (arg == "--capture" && hasNext) {
      const std::string path = argv[++i];
      options.capturePath.assign(path.begin(), path.end());
      if (options.captureAfterMs == 0) options.captureAfterMs = 3000;
    } else if (arg == "--capture-after" && hasNext) {
      long long ms = 0;
      if (!uvclq73::tools::parseInteger(argv[++i], 1, kMaxCaptureAfterMs, ms))
        return usage(
            uvclq73::tools::numberProblem("--capture-after", argv[i], 1, kMaxCaptureAfterMs));
      options.captureAfterMs = static_cast<DWORD>(ms);
    } else {
      return usage("unknown or incomplete option '" + arg + "'");
    }
  }
  HWND panel = uvclq73::panel::createPanel(options);
  if (panel == nullptr) {
    std::fprintf(stderr, "lq73panel: cannot create the window (error %lu)\n", GetLastError());
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(panel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
