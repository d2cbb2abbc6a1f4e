// The helper process: its start (the path, the pipes, the job, the hello),
// the switches handed to each new helper, and its end.
#include <cwchar>
#include <utility>

#include "UvcLq73.h"
#include "diag/diagnostics.h"
#include "lib64/bridge_state.h"
#include "lib64/helper.h"
#include "pipe_io.h"

namespace uvclq73::bridge {

BridgeState gBridge;

namespace {

constexpr Fault kNoAnswer = {LQ73_BRIDGE_BOX_NO_ANSWER, ERROR_TIMEOUT};

// Reads exactly size bytes, waiting at most waitMs for them. The pipes are
// anonymous, so they cannot be read with a timeout: what has arrived is
// read, and an empty pipe is looked at again after a short pause. Returns 0,
// or the Windows error: ERROR_BROKEN_PIPE when the helper ended first,
// ERROR_TIMEOUT when the time ran out. For the steps that are rare (a start,
// a new channel); a call's own wait is watched instead (the pool's watch).
DWORD readWithin(HANDLE pipe, void *data, DWORD size, DWORD waitMs) {
  auto *into = static_cast<char *>(data);
  DWORD have = 0, pauseMs = 0;
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  while (have < size) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return GetLastError();
    if (available > 0) {
      DWORD got = 0;
      const DWORD want = size - have;
      if (!ReadFile(pipe, into + have, available < want ? available : want, &got, nullptr))
        return GetLastError();
      have += got;
      continue;
    }
    if (GetTickCount64() >= deadline) return ERROR_TIMEOUT;
    Sleep(pauseMs);
    pauseMs = pauseMs == 0 ? 1 : (pauseMs < 16 ? pauseMs * 2 : 16);
  }
  return 0;
}

// A request and its reply, the reply within kStepWaitMs.
DWORD roundTrip(HANDLE out, HANDLE in, const Request &request, Reply &reply) {
  if (!writeAll(out, &request, sizeof request)) return GetLastError();
  return readWithin(in, &reply, sizeof reply, kStepWaitMs);
}

// <folder of this DLL>\x86\UvcLq73Host32.exe; false with the last error set
// when there is no such path.
bool helperPath(wchar_t (&path)[MAX_PATH * 2]) {
  DWORD n = GetModuleFileNameW(gBridge.module, path, MAX_PATH * 2);
  if (n == 0) return false;
  wchar_t *slash = n < MAX_PATH * 2 ? wcsrchr(path, L'\\') : nullptr;
  constexpr wchar_t kTail[] = LQ73_BRIDGE_FOLDER L"\\" LQ73_BRIDGE_HELPER;
  if (slash == nullptr || static_cast<size_t>(slash + 1 - path) + wcslen(kTail) >= MAX_PATH * 2) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  wcscpy(slash + 1, kTail);
  return true;
}

HANDLE makeJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Creates the helper suspended, inheriting only the two control pipe ends.
bool createHelper(wchar_t *path, HANDLE stdIn, HANDLE stdOut, PROCESS_INFORMATION &pi) {
  wchar_t commandLine[MAX_PATH * 2 + 64];
  _snwprintf(commandLine, sizeof commandLine / sizeof commandLine[0] - 1, L"\"%ls\" --host %lu",
             path, GetCurrentProcessId());
  commandLine[sizeof commandLine / sizeof commandLine[0] - 1] = L'\0';

  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = stdIn;
  si.StartupInfo.hStdOutput = stdOut;
  si.StartupInfo.hStdError = nullptr;

  // Only these two handles reach the helper, whatever else the host made
  // inheritable.
  HANDLE inherit[2] = {stdIn, stdOut};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  auto *list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(
      HeapAlloc(GetProcessHeap(), 0, listSize ? listSize : 64));
  bool haveList = list != nullptr && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                            sizeof inherit, nullptr, nullptr);
  // Without the host's console: its Ctrl+C and other control events are the
  // host's to handle, and would end a helper attached to it.
  DWORD flags = CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE | DETACHED_PROCESS;
  if (haveList) {
    si.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  // The helper's working directory is where this library keeps its run log,
  // so the helper's library writes to the same UvcLq73Run.log.
  const wchar_t *dir = uvclq73::lib::szLogDir[0] ? uvclq73::lib::szLogDir : nullptr;
  BOOL ok = CreateProcessW(path, commandLine, nullptr, nullptr, TRUE, flags, nullptr, dir,
                           &si.StartupInfo, &pi);
  if (!ok && dir != nullptr && GetLastError() == ERROR_DIRECTORY)
    ok = CreateProcessW(path, commandLine, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &si.StartupInfo, &pi);
  if (list != nullptr) {
    if (haveList) DeleteProcThreadAttributeList(list);
    HeapFree(GetProcessHeap(), 0, list);
  }
  return ok != FALSE;
}

// Reads the new helper's hello, within kStepWaitMs. Returns 0, or the
// Windows error: ERROR_BROKEN_PIPE when the helper ended first,
// ERROR_TIMEOUT when the time ran out, ERROR_INVALID_DATA for something else.
DWORD readHello(Hello &hello) {
  if (const DWORD error = readWithin(gBridge.helper.controlIn, &hello, sizeof hello, kStepWaitMs))
    return error;
  return hello.magic == kHelloMagic ? 0 : ERROR_INVALID_DATA;
}

// A start that failed, noted in the run log with what was started where, for
// a host that has nobody to read its boxes.
Fault startFailed(const wchar_t *path, DWORD error) {
  uvclq73::lib::WriteRunLog(L"Cannot start the 32-bit helper %ls, CODE=%lu", path, error);
  return {LQ73_BRIDGE_BOX_START_FAILED, static_cast<int32_t>(error)};
}

// Under the lock, with no helper running.
Fault startHelper() {
  BridgeState::Helper &helper = gBridge.helper;
  wchar_t path[MAX_PATH * 2];
  if (!helperPath(path)) {
    uvclq73::lib::WriteRunLog(
        L"Cannot find the 32-bit "
        L"helper " LQ73_BRIDGE_FOLDER L"\\" LQ73_BRIDGE_HELPER L" beside this library, CODE=%lu",
        GetLastError());
    return {LQ73_BRIDGE_BOX_NO_HELPER, 0};
  }
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    uvclq73::lib::WriteRunLog(L"Cannot find the 32-bit helper %ls, CODE=%lu", path, GetLastError());
    return {LQ73_BRIDGE_BOX_NO_HELPER, 0};
  }

  HANDLE helperIn = nullptr, helperOut = nullptr;
  if (!makePipe(helperIn, helper.controlOut)) return startFailed(path, GetLastError());
  if (!makePipe(helper.controlIn, helperOut)) {
    const DWORD error = GetLastError();
    closeIf(helperIn);
    closeIf(helper.controlOut);
    return startFailed(path, error);
  }
  SetHandleInformation(helperIn, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(helperOut, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  PROCESS_INFORMATION pi = {};
  bool created = createHelper(path, helperIn, helperOut, pi);
  const DWORD createError = GetLastError();
  // Only the helper holds its ends now, so its end shows as a broken pipe.
  closeIf(helperIn);
  closeIf(helperOut);
  if (!created) {
    tearDown();
    return startFailed(path, createError);
  }
  helper.process = pi.hProcess;
  helper.running = true;
  // The host's job ends the helper with the host, even when the host is
  // killed. A host whose own job forbids this still has the helper watching it.
  helper.job = makeJob();
  if (helper.job != nullptr && !AssignProcessToJobObject(helper.job, pi.hProcess))
    closeIf(helper.job);
  uvclq73::lib::WriteRunLog(L"Calls go to the 32-bit helper " LQ73_BRIDGE_HELPER L", process %lu",
                            pi.dwProcessId);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);

  Hello hello = {};
  if (const DWORD error = readHello(hello)) {
    tearDown();
    return startFailed(path, error);
  }
  if (hello.status != kOk) {
    tearDown();
    uvclq73::lib::WriteRunLog(
        L"The 32-bit helper %ls cannot load the 32-bit UvcLq73.dll beside it, CODE=%lu", path,
        hello.lastError);
    return {LQ73_BRIDGE_BOX_NO_LIBRARY, static_cast<int32_t>(hello.lastError)};
  }
  return {};
}

// Under the lock: a fault that calls waiting for the lock meanwhile share.
Fault shared(Fault fault) {
  gBridge.faults.lastShared = fault;
  gBridge.faults.shared.fetch_add(1);
  return fault;
}

// Under the lock, with the helper running: it did not answer within its
// bound, so it is ended as a dead one is.
Fault notAnswering() {
  gBridge.faults.unanswered.store(gBridge.helper.generation);
  tearDown();
  return shared(kNoAnswer);
}

}  // namespace

bool makePipe(HANDLE &read, HANDLE &write) {
  // A whole request or reply always fits, so a write never waits.
  return CreatePipe(&read, &write, nullptr, 4096) != FALSE;
}

void closeIf(HANDLE &h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

DWORD controlRoundTrip(const Request &request, Reply &reply) {
  return roundTrip(gBridge.helper.controlOut, gBridge.helper.controlIn, request, reply);
}

DWORD sendSwitches(HANDLE requests, HANDLE replies) {
  const int32_t(&switches)[5] = gBridge.helper.switches;
  Request request = {
      kSetDetectMsg, 0, {switches[0], switches[1], switches[2], switches[3], switches[4]}, 0};
  Reply reply = {};
  return roundTrip(requests, replies, request, reply);
}

Fault endedFault(uint32_t generation) {
  if (gBridge.faults.unanswered.load() == generation) return kNoAnswer;
  return {LQ73_BRIDGE_BOX_HELPER_ENDED, 0};
}

Fault stepFailed(DWORD error) {
  if (error == ERROR_TIMEOUT) return notAnswering();
  const Fault fault = endedFault(gBridge.helper.generation);
  tearDown();
  return fault;
}

Fault startOrShareFault(uint32_t faultsBefore) {
  if (gBridge.faults.shared.load() != faultsBefore) return gBridge.faults.lastShared;
  Fault fault = startHelper();
  return fault.text != nullptr ? shared(fault) : fault;
}

void tearDown() {
  BridgeState::Helper &helper = gBridge.helper;
  if (helper.process != nullptr) TerminateProcess(helper.process, 1);
  closeIf(helper.process);
  closeIf(helper.job);
  closeIf(helper.controlOut);
  closeIf(helper.controlIn);
  emptyPool();
  helper.running = false;
  ++helper.generation;
}

void setOwnModule(HMODULE module) { gBridge.module = module; }

bool helperRunning() {
  SharedLock hold;
  return gBridge.helper.running;
}

int32_t forwardSwitches(const int32_t (&switches)[5]) {
  bool running = false;
  {
    ExclusiveLock hold;
    for (int i = 0; i < 5; ++i) gBridge.helper.switches[i] = switches[i];
    gBridge.helper.switchesSet = true;
    running = gBridge.helper.running;
  }
  if (!running) return 1;
  Reply reply;
  Request request = {
      kSetDetectMsg, 0, {switches[0], switches[1], switches[2], switches[3], switches[4]}, 0};
  return forward(request, reply) ? reply.result : 0;
}

void endHelper(DWORD waitMs) {
  // The helper ends by itself once its control channel closes, unloading its
  // library as a process does at its end; the job (which would kill it) is
  // kept until then, and a helper that does not end in time is ended.
  HANDLE process = nullptr, job = nullptr;
  {
    ExclusiveLock hold;
    process = std::exchange(gBridge.helper.process, nullptr);
    job = std::exchange(gBridge.helper.job, nullptr);
    tearDown();
  }
  // The second waitMs covers the end of a helper that had to be ended and
  // the end of the box channels' servers, which find their pipes broken once
  // the helper is gone.
  ULONGLONG secondWaitFrom = GetTickCount64();
  if (process != nullptr) {
    if (WaitForSingleObject(process, waitMs) != WAIT_OBJECT_0) TerminateProcess(process, 0);
    secondWaitFrom = GetTickCount64();
    WaitForSingleObject(process, waitMs);
    CloseHandle(process);
  }
  closeIf(job);
  const ULONGLONG spent = GetTickCount64() - secondWaitFrom;
  endBoxServers(spent < waitMs ? static_cast<DWORD>(waitMs - spent) : 0);
}

}  // namespace uvclq73::bridge
