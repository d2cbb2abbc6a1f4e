// The panel's window object, shared by the files of its three concerns:
// panel.cpp the window and the library's boxes, panel_camera.cpp the camera
// and what it reports, panel_operations.cpp the buttons' operations. Where
// the controls are is panel_layout.cpp's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "UvcLq73.hpp"
#include "message_list.h"
#include "panel.h"

namespace uvclq73::panel {

// From the watcher's thread: wParam EventKind | flags << 8 | generation << 16,
// lParam value. A message of an earlier watcher (still queued when it
// stopped) is dropped.
constexpr UINT kEventMessage = WM_APP + 1;
// From the thread of a box: lParam a std::wstring* with its text.
constexpr UINT kBoxMessage = WM_APP + 2;

class Panel {
 public:
  explicit Panel(const PanelOptions &options) : options_(options) {}

  HWND create();

 private:
  // The window and the boxes (panel.cpp).
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND item(int id) const { return GetDlgItem(window_, id); }
  void setText(int id, const std::wstring &text) { SetWindowTextW(item(id), text.c_str()); }
  std::wstring controlText(int id) const {
    wchar_t buffer[256] = {};
    GetWindowTextW(item(id), buffer, 256);
    return buffer;
  }

  void logLine(const std::wstring &text) { log_.add(text); }
  // On the thread of the box. The panel's own thread logs at once, so an
  // operation's box is listed before its result; others post.
  void onBoxRaised(const uvclq73::Box &box);

  // The camera and what it reports (panel_camera.cpp).
  void openModel(uint32_t selector);
  void openUsb(uvclq73::UsbId id);
  void opened(const std::wstring &what);
  void closeCamera(bool log);
  void showClosed(const std::wstring &state);
  void enableCameraControls(bool on);
  void showLed();
  void showExposure();
  void showStandby();
  void readAll();
  // The operations start from what the camera holds, not from made-up
  // values; what could not be read is left empty.
  void showCurrentInOperations();
  uvclq73::Switches checkedSwitches() const;
  // A new set of switches: the old watcher ends its poller, a new one starts.
  void startWatcher();
  void onEvent(WPARAM wParam, LPARAM lParam);

  // The operations (panel_operations.cpp).
  // The edit's number within [low, high], read as lq73ctl reads numbers;
  // logged in lq73ctl's words otherwise.
  std::optional<long long> number(int id, const char *what, long long low, long long high);
  void result(const std::wstring &what, bool ok);
  void onCommand(int id, int code);
  // Asks where, then writes every line there.
  void saveLog();

  PanelOptions options_;
  MessageList log_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::unique_ptr<uvclq73::BoxWatcher> boxes_;
  std::optional<uvclq73::Camera> camera_;
  std::unique_ptr<uvclq73::Watcher> watcher_;
  unsigned generation_ = 0;  // of the running watcher
};

}  // namespace uvclq73::panel
