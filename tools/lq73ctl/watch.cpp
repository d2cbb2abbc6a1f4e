#include "watch.h"

#include <windows.h>

#include <string>

#include "UvcLq73.h"
#include "interrupt.h"
#include "output.h"

namespace lq73ctl {
namespace {

constexpr wchar_t kWindowClass[] = L"lq73ctl.watch";
constexpr UINT_PTR kEndTimer = 1;
// One poll period of the library (300 ms) and a request, with margin.
constexpr DWORD kPollerEndMs = 500;

struct WatchState {
  bool json;
  const char *indent;
  bool closing = false;  // the loop has ended: late messages are not printed
  unsigned messages = 0;
};

void PrintEvent(const WatchState &state, const EventKind &kind, WPARAM wParam, LPARAM lParam) {
  const std::string time = Timestamp();
  const auto value = static_cast<int32_t>(wParam);
  const auto flags = static_cast<unsigned>(lParam & 0xFF);
  if (state.json) {
    JsonLine line;
    line.Text("time", time).Text("event", kind.name);
    if (kind.valueKey != nullptr)
      line.Number(kind.valueKey, value).Number("flags", flags);
    else
      line.Number("value", value);
    Line("%s", line.str().c_str());
  } else if (kind.valueKey != nullptr) {
    Line("%s%s %s %s=%d flags=0x%02X", state.indent, time.c_str(), kind.name, kind.valueKey,
         static_cast<int>(value), flags);
  } else {
    Line("%s%s %s %d", state.indent, time.c_str(), kind.name, static_cast<int>(value));
  }
}

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *state = reinterpret_cast<WatchState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state != nullptr) {
    if (const EventKind *kind = FindEvent(message)) {
      if (!state->closing) {
        PrintEvent(*state, *kind, wParam, lParam);
        ++state->messages;
      }
      return 0;
    }
    if ((message == WM_TIMER && wParam == kEndTimer) || message == kStopMessage) {
      PostQuitMessage(0);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// All switches off ends the poller at its next poll. Until then the window
// keeps answering (unprinted), so that the close that follows cannot meet the
// poller half-way through a request.
void StopPoller() {
  Lq73_SetDetectMsg(0, 0, 0, 0, 0);
  const DWORD drainEnd = GetTickCount() + kPollerEndMs;
  for (DWORD now = GetTickCount(); static_cast<int32_t>(drainEnd - now) > 0; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, drainEnd - now, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

}  // namespace

WatchResult Watch(uint32_t seconds, const bool (&watched)[kEventKinds], bool json,
                  const char *indent) {
  WatchResult result;
  WatchState state{json, indent};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WatchProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, kWindowClass, L"lq73ctl watch", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, instance, &state);
  if (window == nullptr) {
    ErrorLine("cannot create the watch window (error %lu)", GetLastError());
    return result;
  }

  Lq73_SetDetectMsg(watched[kFocus], watched[kLed], watched[kZoom], watched[kAfEvent],
                    watched[kAeEvent]);
  result.started = Lq73_StartThreadToDetectPropChange(window) == 1;
  if (result.started) {
    SetStopWindow(window);
    if (seconds > 0) SetTimer(window, kEndTimer, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    SetStopWindow(nullptr);
    KillTimer(window, kEndTimer);
    state.closing = true;
    StopPoller();
  }

  DestroyWindow(window);
  UnregisterClassW(kWindowClass, instance);
  result.messages = state.messages;
  return result;
}

}  // namespace lq73ctl
