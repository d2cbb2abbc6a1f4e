// lq73ctl check against a camera that fails it: refused reads, writes and
// set-backs, a sensor that does not open again, requests that never come
// back while the user presses Ctrl+C, and random refusals. Whatever happens,
// the camera ends as check found it, or check names each setting it left
// changed and exits 1.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "child_process.h"
#include "ctl_runner.h"

using namespace uvclq73::test::ctl;

namespace {

// check's promise: ended at most this long after a Ctrl+C (kStopBoundMs of
// tools/lq73ctl/check.h), here with room for a slow machine; a check that
// waits for a request that never comes back never ends.
constexpr DWORD kStopBoundMs = 8000;
constexpr DWORD kStopMarginMs = 12000;
// Far longer than check takes to reach a request.
constexpr DWORD kReachLimitMs = 30000;

// The camera the cases start from: distinctCamera's, its sensor resumed and
// open as a camera's normally is (check takes it so; it cannot read it).
void foundCamera(CamSimState &s) {
  distinctCamera(s);
  s.sensorOpen = 1;
  s.sensorState = 3;
}
const CameraNow kFound = {5, 777, 0, 45, 1, 3};

std::string cameraText(const CameraNow &c) {
  return "led " + std::to_string(c.led) + ", exposure " + std::to_string(c.exposure) + "/" +
         std::to_string(c.exposureMode) + ", standby-time " + std::to_string(c.standbyTime) +
         ", sensor open " + std::to_string(c.sensorOpen) + " state " +
         std::to_string(c.sensorState);
}

// The settings (as check names them) in which the camera differs from the
// one found.
std::vector<std::string> changedSettings(const CameraNow &now, const CameraNow &found) {
  std::vector<std::string> changed;
  if (now.led != found.led) changed.push_back("led");
  if (now.exposure != found.exposure || now.exposureMode != found.exposureMode)
    changed.push_back("exposure");
  if (now.standbyTime != found.standbyTime) changed.push_back("standby-time");
  if (now.sensorOpen != found.sensorOpen) changed.push_back("sensor");
  if (now.sensorState != found.sensorState) changed.push_back("sensor state");
  return changed;
}

// Whether the run's output says that setting may be left changed.
bool named(const CtlRun &r, const std::string &setting) {
  const std::string all = r.out + r.err;
  return all.find("left the camera changed: " + setting + " is ") != std::string::npos ||
         all.find("left the camera changed: " + setting + " may be ") != std::string::npos;
}

// Whether text holds line as a whole line.
bool hasLine(const std::string &text, const std::string &line) {
  for (const std::string &l : uvclq73::test::splitLines(text))
    if (l == line) return true;
  return false;
}

// The table's rows: operation -> (result, detail).
std::map<std::string, std::pair<std::string, std::string>> rowsOf(const CtlRun &r) {
  std::map<std::string, std::pair<std::string, std::string>> rows;
  const std::vector<std::string> lines = r.outLines();
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line.size() < 58 || line[19] != ' ' || line[28] != ' ') continue;  // not a row
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    const std::string detail = line.size() > 60 ? line.substr(60) : "";
    rows[trim(line.substr(0, 19))] = {trim(line.substr(20, 8)), detail};
  }
  return rows;
}

// The rows from `first` up to the sensor's as "not run", and more.
std::map<std::string, std::string> notRunFrom(const std::string &first,
                                              std::map<std::string, std::string> more = {}) {
  static const char *const kSteps[] = {"read serial",    "read led",           "read user-active",
                                       "read exposure",  "read standby-time",  "write led",
                                       "write exposure", "write standby-time", "af",
                                       "setting",        "sensor standby",     "sensor resume",
                                       "sensor close",   "sensor open"};
  bool from = false;
  for (const char *step : kSteps) {
    from = from || first == step;
    if (from) more.emplace(step, "not run");
  }
  return more;
}

void hold(CamSimState &s, int k, uint32_t code, bool afterTaken) {
  s.holdEntry[k] = kCamSimCallIoctl;
  s.holdCode[k] = code;
  s.holdTaken[k] = afterTaken ? 1 : 0;
  s.holding[k] = 1;
}

void refuseInput(CamSimState &s, uint32_t code, uint32_t value, int32_t count) {
  s.refuseInputCode = code;
  s.refuseInputSize = 4;
  std::memcpy(s.refuseInput, &value, 4);
  s.refuseInputCount = count;
}

// Waits until n calls wait in a hold of the camera; false after the limit.
bool waitHeld(CamSimState *camera, LONG n) {
  for (DWORD waited = 0; waited < kReachLimitMs; waited += 5) {
    if (camera != nullptr && camera->heldNow >= n) return true;
    Sleep(5);
  }
  ADD_FAILURE() << n << " call(s) never waited in the hold";
  return false;
}

// The user's part: Ctrl+C once a request is held (twice: again once check's
// attempt to put a setting back is held too), then check must end within
// its bound although the camera never lets go.
std::function<void(CamSimState *, HANDLE, DWORD)> ctrlCWhenHeld(int presses) {
  return [presses](CamSimState *camera, HANDLE process, DWORD pid) {
    if (!waitHeld(camera, 1) || !pressCtrlC(pid)) return;
    if (presses == 2 && (!waitHeld(camera, 2) || !pressCtrlC(pid))) return;
    EXPECT_EQ(WaitForSingleObject(process, kStopBoundMs + kStopMarginMs), WAIT_OBJECT_0)
        << "check did not end within its bound after Ctrl+C";
  };
}

TEST(Lq73ctlCheck, FaultsLeaveTheCameraAsFoundOrNameWhatIsNot) {
  struct Case {
    const char *what;
    bool sensor;
    Script fault;
    int ctrlC;                                   // presses, once a request is held
    std::map<std::string, std::string> results;  // rows not "ok" or the usual skips; "*" any
    std::map<std::string, std::string> details;  // a row's detail holds this
    CameraNow after;
    std::vector<std::string> leftChanged;  // as named on stderr
    DWORD exitCode;
  };
  CameraNow ledAt6 = kFound;
  ledAt6.led = 6;
  CameraNow sensorClosed = kFound;
  sensorClosed.sensorOpen = 0;
  const Case cases[] = {
      {"a read refused once: the value of another read is written back",
       false,
       [](CamSimState &s) {
         s.refuseCode = 0xA003;
         s.refuseCount = 1;
       },
       0,
       {{"read standby-time", "FAILED"}},
       {{"read standby-time", "45; 1 of 5 reads failed"},
        {"write standby-time", "set 46 and back to 45, each read back"}},
       kFound,
       {},
       1},
      {"a refused write",
       false,
       [](CamSimState &s) { s.refuseCode = 0xA002; },
       0,
       {{"write led", "FAILED"}},
       {{"camera as found", "led 5, exposure 777 auto, standby-time 45"}},
       kFound,
       {},
       1},
      {"a set-back refused once is tried again",
       false,
       [](CamSimState &s) { refuseInput(s, 0xA002, 5, 1); },
       0,
       {{"write led", "FAILED"}},
       {{"write led", "setting 5 back failed once, then worked"}},
       kFound,
       {},
       1},
      {"a set-back refused always is named",
       false,
       [](CamSimState &s) { refuseInput(s, 0xA002, 5, -1); },
       0,
       {{"write led", "FAILED"}, {"camera as found", "FAILED"}},
       {{"write led", "could not set 5 back (5 times tried): led is 6, was 5"},
        {"camera as found", "led is 6, was 5"}},
       ledAt6,
       {"led is 6, was 5"},
       1},
      {"the LED at the top of its range is tested one below",
       false,
       [](CamSimState &s) { s.propertyPage[16] = 6; },
       0,
       {},
       {{"write led", "set 5 and back to 6, each read back"}},
       ledAt6,
       {},
       0},
      {"a sensor open refused once is tried again",
       true,
       [](CamSimState &s) {
         s.refuseCode = 0xD001;
         s.refuseCount = 1;
       },
       0,
       {{"sensor open", "FAILED"}},
       {{"sensor open", "failed once, then worked"}},
       kFound,
       {},
       1},
      {"a sensor that never opens again is named",
       true,
       [](CamSimState &s) { s.refuseCode = 0xD001; },
       0,
       {{"sensor open", "FAILED"}, {"camera as found", "FAILED"}},
       {{"camera as found", "sensor is closed, was open"}},
       sensorClosed,
       {"sensor is closed, was open"},
       1},
      {"Ctrl+C while a read never comes back",
       false,
       [](CamSimState &s) { hold(s, 0, 0xA003, false); },
       1,
       // Its close waits out the library's 3 s for the request inside, which
       // a slow machine may not finish within check's bound: either is right.
       notRunFrom("read standby-time", {{"close", "*"}}),
       {{"read standby-time", "stopped by Ctrl+C while a request did not come back"},
        {"camera as found", "nothing check changed is left changed"}},
       kFound,
       {},
       1},
      {"Ctrl+C while a test value is held in the camera: it is put back",
       false,
       [](CamSimState &s) { hold(s, 0, 0xE026, true); },
       1,
       notRunFrom("write exposure", {{"camera as found", "FAILED"}, {"close", "not run"}}),
       {{"write exposure", "stopped by Ctrl+C while a request did not come back"},
        {"close", "the close did not come back"}},
       kFound,
       {"exposure may be 778 auto, was 777 auto"},
       1},
      {"a second Ctrl+C ends it at once, naming what may be changed",
       false,
       [](CamSimState &s) { hold(s, 0, 0xE026, true); },
       2,
       {},
       {},
       kFound,
       {},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"check"};
    if (c.sensor) args.push_back("--sensor");
    CtlSetup setup;
    if (c.ctrlC > 0) {
      setup.ownConsole = true;
      setup.whileRunning = ctrlCWhenHeld(c.ctrlC);
    }
    CtlRun r = runCtlWith(
        args,
        [&](CamSimState &s) {
          foundCamera(s);
          c.fault(s);
        },
        setup);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    // Only LED levels the camera knows are written (0..6), the top one
    // included.
    for (const CamSimCall &led : r.ioctls(0xA002))
      EXPECT_LE(led.in[0] | led.in[1] << 8 | led.in[2] << 16 | led.in[3] << 24, 6) << describe(r);
    // What the camera holds now, read from the simulated camera itself.
    EXPECT_EQ(cameraText(r.camera), cameraText(c.after)) << describe(r);
    for (const std::string &change : c.leftChanged)
      EXPECT_TRUE(hasLine(r.err, "lq73ctl: check left the camera changed: " + change))
          << describe(r);
    if (c.leftChanged.empty() && c.ctrlC < 2) {
      EXPECT_EQ(r.err.find("left the camera changed"), std::string::npos) << describe(r);
    }
    if (c.ctrlC == 2) {
      EXPECT_TRUE(hasLine(r.err, "lq73ctl: ended at once by a second Ctrl+C")) << describe(r);
      EXPECT_TRUE(hasLine(r.err,
                          "lq73ctl: check may have left the camera changed: exposure may be "
                          "778 auto, was 777 auto"))
          << describe(r);
      continue;
    }
    const std::vector<std::string> lines = r.outLines();
    ASSERT_FALSE(lines.empty()) << describe(r);
    if (c.ctrlC > 0) {
      // Ended early: never reported as working.
      EXPECT_NE(lines.back().rfind("everything worked", 0), 0u) << describe(r);
      EXPECT_TRUE(hasLine(r.out, "stopped by Ctrl+C")) << describe(r);
    }
    const std::map<std::string, std::string> skipped = {
        {"af", "skipped"},
        {"setting", "skipped"},
        {"sensor standby", c.sensor ? "ok" : "skipped"},
        {"sensor resume", c.sensor ? "ok" : "skipped"},
        {"sensor close", c.sensor ? "ok" : "skipped"},
        {"sensor open", c.sensor ? "ok" : "skipped"}};
    const auto rows = rowsOf(r);
    for (const auto &row : rows) {
      const auto expected = c.results.find(row.first);
      const auto usual = skipped.find(row.first);
      const std::string want = expected != c.results.end() ? expected->second
                               : usual != skipped.end()    ? usual->second
                                                           : "ok";
      if (want != "*") {
        EXPECT_EQ(row.second.first, want) << row.first << "\n" << describe(r);
      }
    }
    for (const auto &detail : c.details) {
      const auto row = rows.find(detail.first);
      ASSERT_NE(row, rows.end()) << detail.first << "\n" << describe(r);
      EXPECT_NE(row->second.second.find(detail.second), std::string::npos)
          << detail.first << ": " << row->second.second;
    }
  }
}

// Random refusals (12 % of the requests) on many seeds: check never leaves
// a setting changed without naming it, and never says it worked when it
// did not.
TEST(Lq73ctlCheck, RandomRefusalsNeverLeaveAChangeUnsaid) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const bool sensor = seed % 2 == 1;
    SCOPED_TRACE("seed " + std::to_string(seed) + (sensor ? " --sensor" : ""));
    std::vector<std::string> args = {"check"};
    if (sensor) args.push_back("--sensor");
    CtlRun r = runCtl(args, [seed](CamSimState &s) {
      foundCamera(s);
      s.faultSeed = seed * 2654435761u;
      s.faultRefusePermille = 120;
    });
    ASSERT_TRUE(r.finished) << describe(r);
    const std::vector<std::string> changed = changedSettings(r.camera, kFound);
    for (const std::string &setting : changed)
      EXPECT_TRUE(named(r, setting))
          << setting << " changed unsaid: " << cameraText(r.camera) << "\n"
          << describe(r);
    if (!changed.empty()) {
      EXPECT_EQ(r.exitCode, 1u) << describe(r);
    }
    const std::vector<std::string> lines = r.outLines();
    ASSERT_FALSE(lines.empty()) << describe(r);
    const bool saysWorked = lines.back().rfind("everything worked", 0) == 0;
    EXPECT_EQ(saysWorked, r.exitCode == 0) << describe(r);
    if (saysWorked) {
      EXPECT_TRUE(r.boxes.empty()) << describe(r);
    }
  }
}

}  // namespace
