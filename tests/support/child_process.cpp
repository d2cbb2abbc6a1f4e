#include "child_process.h"

namespace uvclq73::test {

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ChildRun::lines() const { return splitLines(output); }

void ensureDesktop() { GetDesktopWindow(); }

constexpr int kStartAttempts = 3;

bool createChild(const std::wstring &exe, std::wstring &cmdline, const std::wstring &dir,
                 DWORD flags, void *environment, HANDLE in, HANDLE out, HANDLE err,
                 PROCESS_INFORMATION &pi, std::string &problem) {
  ensureDesktop();
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  // Each handle once: the list refuses a handle named twice.
  HANDLE inherit[3] = {};
  DWORD count = 0;
  for (HANDLE h : {in, out, err}) {
    bool listed = h == nullptr;
    for (DWORD i = 0; i < count; ++i) listed = listed || inherit[i] == h;
    if (!listed) inherit[count++] = h;
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    problem = "InitializeProcThreadAttributeList failed: " + std::to_string(GetLastError());
    return false;
  }
  si.lpAttributeList = list;
  if (count > 0 && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                              count * sizeof(HANDLE), nullptr, nullptr)) {
    problem = "UpdateProcThreadAttribute(HANDLE_LIST) failed: " + std::to_string(GetLastError());
    DeleteProcThreadAttributeList(list);
    return false;
  }
  // Wine now and then fails a process start with ERROR_INTERNAL_ERROR (its
  // own fault, as start.exe's "Internal error" that scripts/test reruns): the
  // start is tried again, a few times. No other failure is.
  BOOL ok = FALSE;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (attempt > 0) Sleep(100);
    ok = CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, count > 0,
                        flags | EXTENDED_STARTUPINFO_PRESENT, environment,
                        dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
    if (ok || GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!ok) problem = "CreateProcessW failed: " + std::to_string(GetLastError());
  DeleteProcThreadAttributeList(list);
  return ok != FALSE;
}

bool endProcess(HANDLE process, UINT code, DWORD limitMs) {
  TerminateProcess(process, code);
  return WaitForSingleObject(process, limitMs) == WAIT_OBJECT_0;
}

OutputPipe::OutputPipe(bool open) {
  if (open) this->open();
}

bool OutputPipe::open() {
  // Large enough that a child rarely waits for the next drain. The read end
  // is never inheritable, not even for a moment; the write end is, for the
  // handle list of createChild.
  if (!CreatePipe(&read_, &write_, nullptr, 1 << 16)) {
    read_ = write_ = nullptr;
    return false;
  }
  SetHandleInformation(write_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return true;
}

OutputPipe::~OutputPipe() {
  closeWriteEnd();
  if (read_ != nullptr) CloseHandle(read_);
}

void OutputPipe::closeWriteEnd() {
  if (write_ != nullptr) CloseHandle(write_);
  write_ = nullptr;
}

bool OutputPipe::drain() {
  if (ended_ || read_ == nullptr) return false;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) {
      ended_ = true;  // broken: no write end is left
      return false;
    }
    if (available == 0) return true;
    char buffer[4096];
    DWORD got = 0;
    const DWORD want = available < sizeof buffer ? available : sizeof buffer;
    if (!ReadFile(read_, buffer, want, &got, nullptr)) {
      ended_ = true;
      return false;
    }
    text_.append(buffer, got);
  }
}

bool OutputPipe::finish(DWORD limitMs) {
  closeWriteEnd();
  const DWORD start = GetTickCount();
  while (drain()) {
    if (GetTickCount() - start > limitMs) return false;
    Sleep(10);
  }
  return true;
}

bool OutputPipe::readExactly(void *into, DWORD size) {
  auto *bytes = static_cast<char *>(into);
  DWORD total = 0;
  while (total < size) {
    DWORD got = 0;
    if (read_ == nullptr || !ReadFile(read_, bytes + total, size - total, &got, nullptr) ||
        got == 0)
      return false;
    total += got;
  }
  return true;
}

namespace {

// How long a child ended with its object may take to be gone.
constexpr DWORD kGoneLimitMs = 10000;

}  // namespace

Child::~Child() {
  closeInput();
  if (!started()) return;
  if (!ended()) kill(9, kGoneLimitMs);
  CloseHandle(pi_.hThread);
  CloseHandle(pi_.hProcess);
}

bool Child::start(const std::wstring &exe, const std::wstring &cmdline,
                  const ChildOptions &options) {
  HANDLE childInput = nullptr;
  if (options.input) {
    // The child's end inheritable, this end not.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&childInput, &input_, &sa, 1 << 12)) {
      problem_ = "CreatePipe (input) failed: " + std::to_string(GetLastError());
      childInput = input_ = nullptr;
      return false;
    }
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  }
  const bool wantOut = options.output != ChildOptions::Output::None;
  const bool apart = options.output == ChildOptions::Output::Apart;
  if ((wantOut && !out_.open()) || (apart && !err_.open())) {
    problem_ = "CreatePipe (output) failed: " + std::to_string(GetLastError());
    if (childInput != nullptr) CloseHandle(childInput);
    return false;
  }
  DWORD flags = options.flags;
  if (options.suspended) flags |= CREATE_SUSPENDED;
  std::wstring environment = options.environment;
  if (!environment.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  std::wstring line = cmdline;
  const bool ok = createChild(
      exe, line, options.dir, flags, environment.empty() ? nullptr : environment.data(), childInput,
      out_.writeEnd(), apart ? err_.writeEnd() : out_.writeEnd(), pi_, problem_);
  // From now on only the child's ends keep its pipes open.
  if (childInput != nullptr) CloseHandle(childInput);
  out_.closeWriteEnd();
  err_.closeWriteEnd();
  if (!ok) pi_ = {};
  return ok;
}

void Child::resume() const {
  if (started()) ResumeThread(pi_.hThread);
}

void Child::closeInput() {
  if (input_ != nullptr) CloseHandle(input_);
  input_ = nullptr;
}

void Child::drain() {
  out_.drain();
  err_.drain();
}

bool Child::waitForOutput(const std::function<bool(const std::string &)> &done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const bool open = out_.drain();
    err_.drain();
    if (done(out_.text())) return true;
    if (!open || GetTickCount() - start > limitMs) return false;
    Sleep(10);
  }
}

bool Child::waitForEnd(DWORD limitMs, const std::function<void()> &eachPoll, DWORD pollMs) {
  if (!started()) return false;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(pi_.hProcess, pollMs) == WAIT_TIMEOUT) {
    if (eachPoll) eachPoll();
    drain();
    if (GetTickCount() - start > limitMs) return false;
  }
  drain();
  return true;
}

bool Child::kill(UINT code, DWORD limitMs) {
  drain();
  return started() && endProcess(pi_.hProcess, code, limitMs);
}

bool Child::ended(DWORD waitMs) const {
  return started() && WaitForSingleObject(pi_.hProcess, waitMs) == WAIT_OBJECT_0;
}

DWORD Child::exitCode() const {
  DWORD code = 0xFFFFFFFF;
  if (started()) GetExitCodeProcess(pi_.hProcess, &code);
  return code;
}

namespace {

// How long a child's output may go on after the child ended: only another
// process holding the pipe's write end keeps it open.
constexpr DWORD kOutputEndLimitMs = 5000;
constexpr DWORD kPollMs = 20;

std::string nameOf(const std::wstring &exe) {
  const size_t slash = exe.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? exe : exe.substr(slash + 1);
  return std::string(name.begin(), name.end());
}

}  // namespace

ChildRun runChild(const std::wstring &exe, const std::wstring &args, const std::wstring &dir,
                  DWORD timeoutMs) {
  ChildRun run;
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!args.empty()) cmd += L" " + args;
  ChildOptions options;
  options.dir = dir;
  // No input: nothing a child of a test reads comes from there.
  Child child;
  run.started = child.start(exe, cmd, options);
  if (!run.started) {
    run.output = "runChild: " + child.problem();
    return run;
  }
  const std::string name = nameOf(exe);
  if (!child.waitForEnd(timeoutMs, {}, kPollMs)) {
    if (!child.kill(99, kOutputEndLimitMs))
      run.output += "\nrunChild: " + name + " still ran " + std::to_string(kOutputEndLimitMs) +
                    " ms after it was ended";
    run.output += "\nrunChild: ended " + name + " after its time limit of " +
                  std::to_string(timeoutMs) + " ms";
  }
  if (!child.out().finish(kOutputEndLimitMs))
    run.output += "\nrunChild: the output of " + name + " did not end within " +
                  std::to_string(kOutputEndLimitMs) +
                  " ms after it ended (another process holds its pipe)";
  run.output = child.out().text() + run.output;
  run.exitCode = child.exitCode();
  return run;
}

}  // namespace uvclq73::test
