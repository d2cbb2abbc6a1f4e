// Runs lq73ctl.exe as a child process against a simulated camera that this
// test scripts beforehand and reads afterwards.
//
// Each run names a camera instance of its own (CAMSIM_INSTANCE, see
// camsim.h): the child is created suspended, the instance's mapping made and
// scripted here, and only then the child runs; so its cam_interface.dll
// adopts this state, and the call log is still here after the child has
// ended. runOnDevice instead gives the child the persistent device of a
// state file, as a user's runs share the camera.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "camsim.h"
#include "child_env.h"

namespace uvclq73::test::ctl {

// The simulated camera's settings once a run has ended.
struct CameraNow {
  uint32_t led = 0;  // the level its property page reports
  uint32_t exposure = 0, exposureMode = 0, standbyTime = 0;
  uint32_t sensorOpen = 0, sensorState = 0;
};

struct CtlRun {
  bool finished = false;  // false: killed after the safety limit
  DWORD exitCode = 0;
  std::string out, err;
  std::vector<std::string> boxes;       // texts lq73ctl reported ("lq73ctl: box: TEXT")
  std::vector<std::string> shownBoxes;  // boxes left on screen, dismissed here with OK
  uint32_t attaches = 0;                // loads of cam_interface.dll
  std::vector<CamSimCall> calls;
  int32_t openHandles[CAMSIM_MAX_OPEN_HANDLES] = {};
  CameraNow camera;

  std::vector<CamSimCall> ioctls(uint32_t code) const;
  std::vector<CamSimCall> entries(uint32_t entry) const;
  // A camera was opened, the last call was its successful close, and the
  // simulated camera holds no open handle.
  bool closedAtEnd() const;
  // stdout split into lines.
  std::vector<std::string> outLines() const;
};

// Runs <test folder>\lq73ctl.exe with args in a fresh working directory.
// extraEnv entries ("NAME=value") are added to the child's environment.
CtlRun runCtl(const std::vector<std::string> &args, const Script &script = {},
              const std::vector<std::string> &extraEnv = {});

// What runCtl does not: lq73ctl from another folder, on a console of its
// own (what pressCtrlC reaches), and something done while it runs.
struct CtlSetup {
  std::wstring folder;  // holds lq73ctl.exe; empty: the test program's folder
  bool ownConsole = false;
  // Called once the child runs, with its camera (null when the mapping could
  // not be made); the run's boxes are not answered meanwhile.
  std::function<void(CamSimState *camera, HANDLE process, DWORD pid)> whileRunning;
};
CtlRun runCtlWith(const std::vector<std::string> &args, const Script &script, const CtlSetup &setup,
                  const std::vector<std::string> &extraEnv = {});

// Presses Ctrl+C on the console of a run started with ownConsole, as its
// user would (lq73_ctrl_c.exe); false, with a failure added, when it could
// not.
bool pressCtrlC(DWORD pid);

// Runs <test folder>\<exe> (lq73ctl.exe, camsim_reset.exe) on the persistent
// simulated camera kept in stateFile, which no other test may use. The
// result holds exit code, output and boxes; the camera is not inspected.
CtlRun runOnDevice(const std::wstring &exe, const std::vector<std::string> &args,
                   const std::wstring &stateFile);

// A run as a failed assertion shows it: exit code, output, boxes still on
// screen and how many calls reached the camera.
std::string describe(const CtlRun &r);

// The bytes a call sent the camera, in hex ("04000000").
std::string inBytes(const CamSimCall &c);

}  // namespace uvclq73::test::ctl
