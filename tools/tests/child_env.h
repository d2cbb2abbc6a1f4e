// What the tests that start a program of the kit share: its command line and
// environment, and a simulated camera of the run's own that the child adopts
// (CAMSIM_INSTANCE, see camsim.h), made and scripted here before the child
// runs and readable while it runs and after it has ended.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "camsim.h"

namespace uvclq73::test::ctl {

using Script = std::function<void(CamSimState &)>;

std::wstring widen(const std::string &text);
// One command-line argument, quoted where it needs to be.
std::wstring quote(const std::string &arg);
// The current environment without the camera's variables, plus extra, as
// CreateProcessW wants it: the child's camera is only what the run names.
std::wstring environmentBlock(const std::vector<std::string> &extra);
// A name no other run of any test process of the prefix uses.
std::string uniqueInstance(const char *tag);

// A camera whose every reported value differs from the defaults: serial
// ABCDEFGHIJKLMNOP, LED 5, user-active 7, exposure 777 in the camera's auto,
// standby time 45.
void distinctCamera(CamSimState &s);
// Zoom (page offset 8) and focus (10) positions.
void setZoomAndFocus(CamSimState &s, uint16_t zoom, uint16_t focus);

// The visible top-level windows of class cls that process pid owns.
std::vector<HWND> windowsOf(DWORD pid, const wchar_t *cls);
// Answers every message box of process pid with OK; the text of each one not
// answered before (answered keeps them) is added to texts.
void answerBoxes(DWORD pid, std::set<HWND> &answered, std::vector<std::wstring> &texts);

// The mapping of one named camera, held while the object lives.
class InstanceCamera {
 public:
  explicit InstanceCamera(const std::string &instance);
  ~InstanceCamera();
  InstanceCamera(const InstanceCamera &) = delete;
  InstanceCamera &operator=(const InstanceCamera &) = delete;

  // A fresh camera, scripted, then published to the child (call while the
  // child is still suspended).
  void prepare(const Script &script);
  // Null when the mapping could not be made.
  CamSimState *state() const { return state_; }

 private:
  HANDLE mapping_ = nullptr;
  CamSimState *state_ = nullptr;
};

}  // namespace uvclq73::test::ctl
