#include "ctl_runner.h"

#include <gtest/gtest.h>

#include <set>

#include "child_env.h"
#include "child_process.h"
#include "test_paths.h"

namespace lq73ctltest {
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
    if (c.entry == CAMSIM_CALL_IOCTL && c.code == code) found.push_back(c);
  return found;
}

std::vector<CamSimCall> CtlRun::entries(uint32_t entry) const {
  std::vector<CamSimCall> found;
  for (const CamSimCall &c : calls)
    if (c.entry == entry) found.push_back(c);
  return found;
}

bool CtlRun::closedAtEnd() const {
  if (entries(CAMSIM_CALL_OPEN).empty() || calls.empty()) return false;
  const CamSimCall &last = calls.back();
  if (last.entry != CAMSIM_CALL_CLOSE || last.result != 1) return false;
  for (int32_t h : openHandles)
    if (h != -1) return false;
  return true;
}

std::vector<std::string> CtlRun::outLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {

// Runs <test folder>\<exe> with args and env in a fresh working directory,
// dismissing (and collecting) its boxes; prepare runs while the child is
// still suspended.
CtlRun runProgram(const std::wstring &exeName, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, const std::function<void()> &prepare = {}) {
  CtlRun run;
  std::wstring exe = lq73test::joinPath(lq73test::exeDir(), exeName);
  std::wstring cmdline = exeName;
  for (const std::string &a : args) cmdline += L" " + quote(a);
  // The library writes its run log into the working directory.
  std::wstring cwd = lq73test::makeTempDir(L"lq73ctl");
  std::wstring block = environmentBlock(env);

  lq73test::OutputPipe out, err;
  if (out.writeEnd() == nullptr || err.writeEnd() == nullptr) {
    run.err = "CreatePipe failed: " + std::to_string(GetLastError());
    lq73test::removeTree(cwd);
    return run;
  }
  PROCESS_INFORMATION pi = {};
  std::string problem;
  // No input: a box cannot be answered on a console. Only the two output
  // pipes are inherited.
  if (!lq73test::createChild(exe, cmdline, cwd, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                             block.data(), nullptr, out.writeEnd(), err.writeEnd(), pi, problem)) {
    run.err = problem;
    lq73test::removeTree(cwd);
    return run;
  }
  out.closeWriteEnd();
  err.closeWriteEnd();
  if (prepare) prepare();
  ResumeThread(pi.hThread);

  const std::string name = lq73test::narrow(exeName);
  std::set<HWND> answered;
  std::vector<std::wstring> shown;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(pi.hProcess, kBoxScanMs) == WAIT_TIMEOUT) {
    answerBoxes(pi.dwProcessId, answered, shown);
    out.drain();
    err.drain();
    if (GetTickCount() - start > kSafetyLimitMs) {
      ADD_FAILURE() << name << " still ran after the safety limit of " << kSafetyLimitMs
                    << " ms; ending it";
      if (!lq73test::endProcess(pi.hProcess, 0xDEAD, kEndLimitMs))
        ADD_FAILURE() << name << " was not gone " << kEndLimitMs << " ms after it was ended";
      break;
    }
  }
  for (const std::wstring &text : shown) run.shownBoxes.push_back(lq73test::narrow(text));
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  run.finished = run.exitCode != 0xDEAD;
  for (lq73test::OutputPipe *pipe : {&out, &err})
    if (!pipe->finish(kEndLimitMs))
      ADD_FAILURE() << "the " << (pipe == &out ? "stdout" : "stderr") << " pipe of " << name
                    << " did not end within " << kEndLimitMs
                    << " ms after it ended: another process holds its write end";
  run.out = out.text();
  run.err = err.text();
  // The boxes lq73ctl reported: whole lines of stderr.
  const std::string boxTag = "lq73ctl: box: ";
  for (size_t at = 0; at < run.err.size();) {
    size_t end = run.err.find('\n', at);
    if (end == std::string::npos) end = run.err.size();
    std::string line = run.err.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(boxTag, 0) == 0) run.boxes.push_back(line.substr(boxTag.size()));
    at = end + 1;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  lq73test::removeTree(cwd);
  return run;
}

}  // namespace

CtlRun runCtl(const std::vector<std::string> &args, const Script &script,
              const std::vector<std::string> &extraEnv) {
  const std::string instance = uniqueInstance("ctl");
  std::vector<std::string> env = {"CAMSIM_INSTANCE=" + instance};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());

  // Held until the run is read, so the child's camera is this one.
  InstanceCamera camera(instance);
  CamSimState *state = camera.state();
  CtlRun run = runProgram(L"lq73ctl.exe", args, env, [&] { camera.prepare(script); });

  if (state != nullptr) {
    camsim_lock(state);
    run.attaches = state->attaches;
    uint32_t n = static_cast<uint32_t>(state->callCount);
    if (n > CAMSIM_LOG_CAPACITY) n = CAMSIM_LOG_CAPACITY;
    run.calls.assign(state->calls, state->calls + n);
    for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i)
      run.openHandles[i] = state->openHandles[i];
    camsim_unlock(state);
  } else {
    run.err += "\n(no simulated camera state: " + std::to_string(GetLastError()) + ")";
  }
  return run;
}

CtlRun runOnDevice(const std::wstring &exe, const std::vector<std::string> &args,
                   const std::wstring &stateFile) {
  return runProgram(exe, args, {"CAMSIM_STATE_FILE=" + lq73test::narrow(stateFile)});
}

}  // namespace lq73ctltest
