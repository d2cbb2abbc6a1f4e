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

namespace lq73panel {

// From the watcher's thread: wParam EventKind | flags << 8 | generation << 16,
// lParam value. A message of an earlier watcher (still queued when it
// stopped) is dropped.
constexpr UINT kEventMessage = WM_APP + 1;
// From the thread of a box: lParam a std::wstring* with its text.
constexpr UINT kBoxMessage = WM_APP + 2;

class Panel {
 public:
  explicit Panel(const PanelOptions &options) : options_(options) {}

  HWND Create();

 private:
  // The window and the boxes (panel.cpp).
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void SetText(int id, const std::wstring &text) { SetWindowTextW(Item(id), text.c_str()); }
  std::wstring Text(int id) const {
    wchar_t buffer[256] = {};
    GetWindowTextW(Item(id), buffer, 256);
    return buffer;
  }

  void Log(const std::wstring &text) { log_.Add(text); }
  // On the thread of the box. The panel's own thread logs at once, so an
  // operation's box is listed before its result; others post.
  void OnBoxRaised(const uvclq73::Box &box);

  // The camera and what it reports (panel_camera.cpp).
  void OpenModel(uint32_t selector);
  void OpenUsb(uvclq73::UsbId id);
  void Opened(const std::wstring &what);
  void CloseCamera(bool log);
  void ShowClosed(const std::wstring &state);
  void EnableCameraControls(bool on);
  void ShowLed();
  void ShowExposure();
  void ShowStandby();
  void ReadAll();
  // The operations start from what the camera holds, not from made-up
  // values; what could not be read is left empty.
  void ShowCurrentInOperations();
  uvclq73::Switches CheckedSwitches() const;
  // A new set of switches: the old watcher ends its poller, a new one starts.
  void StartWatcher();
  void OnEvent(WPARAM wParam, LPARAM lParam);

  // The operations (panel_operations.cpp).
  // The edit's number within [low, high], read as lq73ctl reads numbers;
  // logged in lq73ctl's words otherwise.
  std::optional<long long> Number(int id, const char *what, long long low, long long high);
  void Result(const std::wstring &what, bool ok);
  void OnCommand(int id, int code);
  // Asks where, then writes every line there.
  void SaveLog();

  PanelOptions options_;
  MessageList log_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::unique_ptr<uvclq73::BoxWatcher> boxes_;
  std::optional<uvclq73::Camera> camera_;
  std::unique_ptr<uvclq73::Watcher> watcher_;
  unsigned generation_ = 0;  // of the running watcher
};

}  // namespace lq73panel
