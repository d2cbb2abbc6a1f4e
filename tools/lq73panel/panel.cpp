/*
 * Creates the panel window and runs its window procedure, which routes messages to the Panel
 * object behind the window. The object travels through CreateWindowExW into the window's user
 * data, and from then on commands, poller events and box texts reach its methods through proc.
 * create() sets up the box watcher before it opens a camera, so boxes raised by that first open
 * are listed too. With a capture path set, a timer later takes the picture and ends the panel.
 */
#include "panel.h"

#include <cstdio>

#include "capture.h"
#include "panel_ids.h"
#include "panel_layout.h"
#include "panel_window.h"

namespace uvclq73::panel {
namespace {

constexpr UINT_PTR kCaptureTimer = 1;

}  // namespace

HWND Panel::create() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &Panel::proc;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = LQ73PANEL_CLASS;
  RegisterClassW(&windowClass);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  // Grows the client size to the outer size; left and top go negative, so the width and height
  // below are differences and not right and bottom alone.
  AdjustWindowRect(&frame, style, FALSE);
  window_ =
      CreateWindowExW(0, LQ73PANEL_CLASS, L"lq73panel", style, 40, 40, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, module, this);
  if (window_ == nullptr) return nullptr;
  // Set before the box watcher exists, because onBoxRaised compares against it from its first
  // call.
  threadId_ = GetCurrentThreadId();
  boxes_ = std::make_unique<uvclq73::BoxWatcher>(
      [this](const uvclq73::Box &box) { onBoxRaised(box); },
      options_.dismissBoxes ? uvclq73::BoxWatcher::Mode::Dismiss : uvclq73::BoxWatcher::Mode::Show);
  if (!boxes_->attached()) logLine(L"the library's boxes cannot be watched");
  if (options_.open == PanelOptions::kModel)
    openModel(options_.selector);
  else if (options_.open == PanelOptions::kUsb)
    openUsb(options_.usb);
  else
    showClosed(L"closed");
  // Shown once the first open is done, so what it shows is complete.
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  if (!options_.capturePath.empty())
    SetTimer(window_, kCaptureTimer, options_.captureAfterMs, nullptr);
  return window_;
}

LRESULT CALLBACK Panel::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CreateWindowExW sends this while it is still running, with its last argument (this) in
  // lpCreateParams. Messages that come even earlier find null user data and take the default path
  // below.
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *self = reinterpret_cast<Panel *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      // CreateWindowExW has not returned yet, so create() has not assigned window_; item() needs
      // it for the log list.
      self->window_ = window;
      buildControls(window, self->options_.selector, self->options_.usb);
      self->log_.attach(self->item(IDC_LOG));
      return 0;
    case WM_COMMAND:
      self->onCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case kEventMessage:
      self->onEvent(wParam, lParam);
      return 0;
    case kBoxMessage: {
      // Takes ownership of the string that onBoxRaised allocated, so it is freed once logged.
      std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring *>(lParam));
      self->logLine(L"box: " + *text);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kCaptureTimer) {
        // A window timer repeats until killed; stopping it first keeps the capture to a single
        // run.
        KillTimer(window, kCaptureTimer);
        if (!captureWindow(window, self->options_.capturePath))
          std::fprintf(stderr, "lq73panel: the capture failed\n");
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      // The camera closes while the box watcher still runs and the controls still exist, so a box
      // raised by the close can still be logged.
      self->closeCamera(false);
      self->boxes_.reset();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void Panel::onBoxRaised(const uvclq73::Box &box) {
  auto *text = new std::wstring(box.text);
  // A sent message is handled before the call returns, and proc frees the text. A posted one is
  // freed by proc later, or here when it could not be queued.
  if (GetCurrentThreadId() == threadId_)
    SendMessageW(window_, kBoxMessage, 0, reinterpret_cast<LPARAM>(text));
  else if (!PostMessageW(window_, kBoxMessage, 0, reinterpret_cast<LPARAM>(text)))
    delete text;
}

HWND createPanel(const PanelOptions &options) {
  // Lives as long as the process: its window and its watchers refer to it.
  static Panel *panel = nullptr;
  // A second call gets null, even when the first one failed to make its window.
  if (panel != nullptr) return nullptr;
  panel = new Panel(options);
  return panel->create();
}

}  // namespace uvclq73::panel
