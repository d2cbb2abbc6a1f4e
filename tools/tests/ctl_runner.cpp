#include "ctl_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "child_env.h"
#include "child_process.h"
#include "test_paths.h"

namespace uvclq73::test::ctl {
namespace {

// Far beyond any run here; only a stuck child (a box nobody saw) meets it.
constexpr DWORD kSafetyLimitMs = 60000;
constexpr DWORD kBoxScanMs = 50;
// How long a child ended after the safety limit may take to be gone, and
// its output to end after it is gone: only another process holding the
// pipe's write end keeps it open.
constexpr DWORD kEndLimitMs = 10000;

}  // namespace

std::vector<CamSimCall> CtlRun::ioctls(uint32_t code) const {
  std::vector<CamSimCall> found;
  for (const CamSimCall &c : calls)
    if (c.entry == kCamSimCallIoctl && c.code == code) found.push_back(c);
  return found;
}

std::vector<CamSimCall> CtlRun::entries(uint32_t entry) const {
  std::vector<CamSimCall> found;
  for (const CamSimCall &c : calls)
    if (c.entry == entry) found.push_back(c);
  return found;
}

bool CtlRun::closedAtEnd() const {
  if (entries(kCamSimCallOpen).empty() || calls.empty()) return false;
  const CamSimCall &last = calls.back();
  if (last.entry != kCamSimCallClose || last.result != 1) return false;
  for (int32_t h : openHandles)
    if (h != -1) return false;
  return true;
}

std::vector<std::string> CtlRun::outLines() const { return uvclq73::test::splitLines(out); }

std::string describe(const CtlRun &r) {
  std::string shown;
  for (const std::string &b : r.shownBoxes) shown += " [" + b + "]";
  return "exit " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err +
         "--- boxes left on screen:" + shown + "\n--- calls: " + std::to_string(r.calls.size());
}

std::string inBytes(const CamSimCall &c) {
  std::string s;
  for (uint32_t i = 0; i < c.inSize && i < CAMSIM_MAX_IN_BYTES; ++i) {
    char b[4];
    snprintf(b, sizeof b, "%02X", c.in[i]);
    s += b;
  }
  return s;
}

namespace {

// Runs <test folder>\<exe> with args and env in a fresh working directory,
// dismissing (and collecting) its boxes; prepare runs while the child is
// still suspended.
CtlRun runProgram(const std::wstring &exeName, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, const std::function<void()> &prepare = {},
                  const CtlSetup &setup = {}, CamSimState *camera = nullptr) {
  CtlRun run;
  std::wstring exe = uvclq73::test::joinPath(
      setup.folder.empty() ? uvclq73::test::exeDir() : setup.folder, exeName);
  std::wstring cmdline = exeName;
  for (const std::string &a : args) cmdline += L" " + quote(a);
  // The library writes its run log into the working directory.
  std::wstring cwd = uvclq73::test::makeTempDir(L"lq73ctl");

  uvclq73::test::ChildOptions options;
  options.dir = cwd;
  options.environment = environmentBlock(env);
  options.suspended = true;
  // No input: a box cannot be answered on a console. Only the two output
  // pipes are inherited.
  options.output = uvclq73::test::ChildOptions::Output::Apart;
  if (setup.ownConsole) options.flags = CREATE_NEW_CONSOLE;
  uvclq73::test::Child child;
  if (!child.start(exe, cmdline, options)) {
    run.err = child.problem();
    uvclq73::test::removeTree(cwd);
    return run;
  }
  if (prepare) prepare();
  child.resume();
  if (setup.whileRunning) setup.whileRunning(camera, child.process(), child.pid());

  const std::string name = uvclq73::test::narrow(exeName);
  std::set<HWND> answered;
  std::vector<std::wstring> shown;
  if (!child.waitForEnd(
          kSafetyLimitMs, [&] { answerBoxes(child.pid(), answered, shown); }, kBoxScanMs)) {
    ADD_FAILURE() << name << " still ran after the safety limit of " << kSafetyLimitMs
                  << " ms; ending it";
    if (!child.kill(0xDEAD, kEndLimitMs))
      ADD_FAILURE() << name << " was not gone " << kEndLimitMs << " ms after it was ended";
  }
  for (const std::wstring &text : shown) run.shownBoxes.push_back(uvclq73::test::narrow(text));
  run.exitCode = child.exitCode();
  run.finished = run.exitCode != 0xDEAD;
  for (uvclq73::test::OutputPipe *pipe : {&child.out(), &child.err()})
    if (!pipe->finish(kEndLimitMs))
      ADD_FAILURE() << "the " << (pipe == &child.out() ? "stdout" : "stderr") << " pipe of " << name
                    << " did not end within " << kEndLimitMs
                    << " ms after it ended: another process holds its write end";
  run.out = child.out().text();
  run.err = child.err().text();
  // The boxes lq73ctl reported: whole lines of stderr.
  const std::string boxTag = "lq73ctl: box: ";
  for (const std::string &line : uvclq73::test::splitLines(run.err))
    if (line.rfind(boxTag, 0) == 0) run.boxes.push_back(line.substr(boxTag.size()));
  uvclq73::test::removeTree(cwd);
  return run;
}

}  // namespace

CtlRun runCtl(const std::vector<std::string> &args, const Script &script,
              const std::vector<std::string> &extraEnv) {
  return runCtlWith(args, script, CtlSetup{}, extraEnv);
}

CtlRun runCtlWith(const std::vector<std::string> &args, const Script &script, const CtlSetup &setup,
                  const std::vector<std::string> &extraEnv) {
  const std::string instance = uniqueInstance("ctl");
  std::vector<std::string> env = {"CAMSIM_INSTANCE=" + instance};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());

  // Held until the run is read, so the child's camera is this one.
  InstanceCamera camera(instance);
  CamSimState *state = camera.state();
  CtlRun run = runProgram(
      L"lq73ctl.exe", args, env, [&] { camera.prepare(script); }, setup, state);

  if (state != nullptr) {
    camsimLock(state);
    run.attaches = state->attaches;
    uint32_t n = static_cast<uint32_t>(state->callCount);
    if (n > CAMSIM_LOG_CAPACITY) n = CAMSIM_LOG_CAPACITY;
    run.calls.assign(state->calls, state->calls + n);
    for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i)
      run.openHandles[i] = state->openHandles[i];
    run.camera = CameraNow{state->propertyPage[16], state->exposureValue, state->exposureMode,
                           state->standbyTime,      state->sensorOpen,    state->sensorState};
    camsimUnlock(state);
  } else {
    run.err += "\n(no simulated camera state: " + std::to_string(GetLastError()) + ")";
  }
  return run;
}

bool pressCtrlC(DWORD pid) {
  const std::wstring exe = uvclq73::test::joinPath(uvclq73::test::exeDir(), L"lq73_ctrl_c.exe");
  const uvclq73::test::ChildRun sent =
      uvclq73::test::runChild(exe, std::to_wstring(pid), std::wstring(), kEndLimitMs);
  if (sent.started && sent.exitCode == 0) return true;
  ADD_FAILURE() << "Ctrl+C could not be pressed on process " << pid << ": exit " << sent.exitCode
                << " " << sent.output;
  return false;
}

CtlRun runOnDevice(const std::wstring &exe, const std::vector<std::string> &args,
                   const std::wstring &stateFile) {
  return runProgram(exe, args, {"CAMSIM_STATE_FILE=" + uvclq73::test::narrow(stateFile)});
}

}  // namespace uvclq73::test::ctl
