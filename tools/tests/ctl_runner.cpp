#include "ctl_runner.h"

#include <set>
#include <thread>

#include "child_env.h"
#include "test_paths.h"

namespace lq73ctltest {
namespace {

// Far beyond any run here; only a stuck child (a box nobody saw) meets it.
constexpr DWORD kSafetyLimitMs = 60000;
constexpr DWORD kBoxScanMs = 50;

class PipeReader {
 public:
  PipeReader() {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(&read_, &write_, &sa, 0);
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
  }
  ~PipeReader() {
    closeWriteEnd();
    if (thread_.joinable()) thread_.join();
    CloseHandle(read_);
  }
  HANDLE writeEnd() const { return write_; }
  void start() {
    closeWriteEnd();
    thread_ = std::thread([this] {
      char buf[4096];
      DWORD n = 0;
      while (ReadFile(read_, buf, sizeof buf, &n, nullptr) && n > 0) text_.append(buf, n);
    });
  }
  std::string finish() {
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  void closeWriteEnd() {
    if (write_) CloseHandle(write_);
    write_ = nullptr;
  }
  HANDLE read_ = nullptr, write_ = nullptr;
  std::string text_;
  std::thread thread_;
};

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

  PipeReader out, err;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out.writeEnd();
  si.hStdError = err.writeEnd();
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(), cwd.c_str(), &si,
                      &pi)) {
    run.err = "CreateProcessW failed: " + std::to_string(GetLastError());
    lq73test::removeTree(cwd);
    return run;
  }
  out.start();
  err.start();
  if (prepare) prepare();
  ResumeThread(pi.hThread);

  std::set<HWND> answered;
  std::vector<std::wstring> shown;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(pi.hProcess, kBoxScanMs) == WAIT_TIMEOUT) {
    answerBoxes(pi.dwProcessId, answered, shown);
    if (GetTickCount() - start > kSafetyLimitMs) {
      TerminateProcess(pi.hProcess, 0xDEAD);
      WaitForSingleObject(pi.hProcess, INFINITE);
      break;
    }
  }
  for (const std::wstring &text : shown) run.shownBoxes.push_back(lq73test::narrow(text));
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  run.finished = run.exitCode != 0xDEAD;
  run.out = out.finish();
  run.err = err.finish();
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
