#include "lib64/helper.h"

#include <atomic>
#include <cwchar>
#include <utility>

#include "UvcLq73.h"
#include "diag/diagnostics.h"
#include "pipe_io.h"

namespace uvclq73::bridge {
namespace {

struct Channel {
  HANDLE requests;  // host writes
  HANDLE replies;   // host reads
  uint32_t generation;
  Channel *next;
};

// Calls in flight at once, each on a channel of its own; a call beyond them
// waits for one to be handed back. The helper serves each channel with a
// thread and a stack of its own.
constexpr int kMaxChannels = 64;
// Channels kept open between calls. One handed back beyond these is closed,
// which ends its helper thread: the channels of a burst of calls, or of
// threads that have ended, do not stay until the library is unloaded.
constexpr int kIdleChannels = 8;
// The longest a call beyond kMaxChannels waits for a channel.
constexpr DWORD kChannelWaitMs = 30000;

// Everything below is guarded by gLock. Starting the helper and opening a
// channel happen under it; a call itself runs outside it.
SRWLOCK gLock = SRWLOCK_INIT;

// gLock held for a scope, as the library's other locks are.
class ExclusiveLock {
 public:
  ExclusiveLock() { AcquireSRWLockExclusive(&gLock); }
  ~ExclusiveLock() { ReleaseSRWLockExclusive(&gLock); }
  ExclusiveLock(const ExclusiveLock &) = delete;
  ExclusiveLock &operator=(const ExclusiveLock &) = delete;
};
class SharedLock {
 public:
  SharedLock() { AcquireSRWLockShared(&gLock); }
  ~SharedLock() { ReleaseSRWLockShared(&gLock); }
  SharedLock(const SharedLock &) = delete;
  SharedLock &operator=(const SharedLock &) = delete;
};

CONDITION_VARIABLE gChannelBack = CONDITION_VARIABLE_INIT;  // a channel freed, or the helper gone
HMODULE gModule;
bool gRunning;
uint32_t gGeneration = 1;  // of the running helper; bumped when it goes
HANDLE gProcess;
HANDLE gJob;
HANDLE gControlOut;  // host writes the helper's standard input
HANDLE gControlIn;   // host reads the helper's standard output
Channel *gFree;
int gChannels;  // open channels of the running helper, in calls or free
int gIdle;      // of them on gFree
int32_t gSwitches[5] = {1, 1, 1, 1, 1};
bool gSwitchesSet;

int32_t asCode() { return static_cast<int32_t>(GetLastError()); }

// A failure found under the lock, shown as a box once the lock is released.
struct Fault {
  const wchar_t *text = nullptr;  // printf format with at most one %d
  int32_t code = 0;
};

// How long a started helper has to send its hello. A start holds the lock,
// so no call waits behind a start longer than this either.
constexpr DWORD kHelloWaitMs = 10000;

// Starts that failed so far, read by a call before it takes the lock: a call
// that waited behind a failed start fails with that start's fault instead of
// waiting as long again for a start of its own.
std::atomic<uint32_t> gFailedStarts{0};
Fault gLastStartFault;

bool roundTrip(HANDLE out, HANDLE in, const Request &request, Reply &reply) {
  return writeAll(out, &request, sizeof request) && readAll(in, &reply, sizeof reply);
}

// A call on a data channel: the boxes the call raises in the helper are
// shown here, on the calling thread, from this library's own MessageBoxW,
// and their results go back; then the call's reply.
bool call(const Channel *channel, const Request &request, Reply &reply) {
  if (!writeAll(channel->requests, &request, sizeof request)) return false;
  for (;;) {
    if (!readAll(channel->replies, &reply, sizeof reply)) return false;
    if (reply.status != kBox) return true;
    if (reply.result < 0 || reply.result > kBoxTextUnits) return false;
    wchar_t text[kBoxTextUnits + 1];
    const auto units = static_cast<DWORD>(reply.result);
    if (!readAll(channel->replies, text, units * static_cast<DWORD>(sizeof(wchar_t)))) return false;
    text[units] = L'\0';
    const int shown = MessageBoxW(nullptr, text, L"ERROR!!", MB_OK);
    const Request answer = {kBoxAnswer, 0, {shown, 0, 0, 0, 0}, 0};
    if (!writeAll(channel->requests, &answer, sizeof answer)) return false;
  }
}

void closeChannel(Channel *channel) {
  CloseHandle(channel->requests);
  CloseHandle(channel->replies);
  HeapFree(GetProcessHeap(), 0, channel);
}

void closeIf(HANDLE &h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// Under the lock. Calls still running on channels of this helper find their
// pipes broken and close them themselves.
void tearDown() {
  if (gProcess != nullptr) TerminateProcess(gProcess, 1);
  closeIf(gProcess);
  closeIf(gJob);
  closeIf(gControlOut);
  closeIf(gControlIn);
  while (Channel *c = gFree) {
    gFree = c->next;
    closeChannel(c);
  }
  gChannels = 0;
  gIdle = 0;
  gRunning = false;
  ++gGeneration;
  // Calls waiting for a channel start the next helper.
  WakeAllConditionVariable(&gChannelBack);
}

// <folder of this DLL>\x86\UvcLq73Host32.exe; false with the last error set
// when there is no such path.
bool helperPath(wchar_t (&path)[MAX_PATH * 2]) {
  DWORD n = GetModuleFileNameW(gModule, path, MAX_PATH * 2);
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

bool makePipe(HANDLE &read, HANDLE &write) {
  // A whole request or reply always fits, so a write never waits.
  return CreatePipe(&read, &write, nullptr, 4096) != FALSE;
}

// Reads the new helper's hello, waiting at most kHelloWaitMs for it. The
// control pipe is anonymous, so it cannot be read with a timeout: what has
// arrived is read, and an empty pipe is looked at again after a short pause.
// Returns 0, or the Windows error: ERROR_BROKEN_PIPE when the helper ended
// first, ERROR_TIMEOUT when the time ran out.
DWORD readHello(Hello &hello) {
  auto *into = reinterpret_cast<char *>(&hello);
  DWORD have = 0, pauseMs = 1;
  const ULONGLONG deadline = GetTickCount64() + kHelloWaitMs;
  while (have < sizeof hello) {
    DWORD available = 0;
    if (!PeekNamedPipe(gControlIn, nullptr, 0, nullptr, &available, nullptr)) return GetLastError();
    if (available > 0) {
      DWORD got = 0;
      const DWORD want = sizeof hello - have;
      if (!ReadFile(gControlIn, into + have, available < want ? available : want, &got, nullptr))
        return GetLastError();
      have += got;
      continue;
    }
    if (GetTickCount64() >= deadline) return ERROR_TIMEOUT;
    Sleep(pauseMs);
    if (pauseMs < 16) pauseMs *= 2;
  }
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
  if (!makePipe(helperIn, gControlOut)) return startFailed(path, GetLastError());
  if (!makePipe(gControlIn, helperOut)) {
    const DWORD error = GetLastError();
    closeIf(helperIn);
    closeIf(gControlOut);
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
  gProcess = pi.hProcess;
  gRunning = true;
  // The host's job ends the helper with the host, even when the host is
  // killed. A host whose own job forbids this still has the helper watching it.
  gJob = makeJob();
  if (gJob != nullptr && !AssignProcessToJobObject(gJob, pi.hProcess)) closeIf(gJob);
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

// Under the lock, with no helper running: starts one unless a start failed
// while this call waited for the lock.
Fault startOrShareFault(uint32_t failedBefore) {
  if (gFailedStarts.load() != failedBefore) return gLastStartFault;
  Fault fault = startHelper();
  if (fault.text != nullptr) {
    gLastStartFault = fault;
    gFailedStarts.fetch_add(1);
  }
  return fault;
}

// Under the lock, with the helper running: a new data channel, or null with
// the fault (the helper is torn down when it broke).
Channel *openChannel(Fault &fault) {
  HANDLE requestRead = nullptr, requestWrite = nullptr, replyRead = nullptr, replyWrite = nullptr;
  if (!makePipe(requestRead, requestWrite)) {
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()};
    return nullptr;
  }
  if (!makePipe(replyRead, replyWrite)) {
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()};
    closeIf(requestRead);
    closeIf(requestWrite);
    return nullptr;
  }
  HANDLE theirRead = nullptr, theirWrite = nullptr;
  const DWORD move = DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE;
  bool moved =
      DuplicateHandle(GetCurrentProcess(), requestRead, gProcess, &theirRead, 0, FALSE, move) &&
      DuplicateHandle(GetCurrentProcess(), replyWrite, gProcess, &theirWrite, 0, FALSE, move);
  if (!moved) {
    // A move closes its source whether or not it succeeds; the second one
    // is not tried when the first fails.
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()};
    closeIf(requestWrite);
    closeIf(replyRead);
    if (theirRead == nullptr) closeIf(replyWrite);
    // A helper that ended while no call read its pipes (the others may be
    // showing its boxes) refuses the move, perhaps while it is still ending:
    // it is gone, not out of channels.
    if (WaitForSingleObject(gProcess, 1000) == WAIT_OBJECT_0) {
      tearDown();
      fault = {LQ73_BRIDGE_BOX_HELPER_ENDED, 0};
    }
    return nullptr;
  }
  Request request = {kNewChannel,
                     0,
                     {static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirRead)),
                      static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirWrite)), 0, 0, 0},
                     0};
  Reply reply = {};
  if (!roundTrip(gControlOut, gControlIn, request, reply)) {
    closeIf(requestWrite);
    closeIf(replyRead);
    tearDown();
    fault = {LQ73_BRIDGE_BOX_HELPER_ENDED, 0};
    return nullptr;
  }
  if (reply.status != kOk) {
    closeIf(requestWrite);
    closeIf(replyRead);
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, reply.result};
    return nullptr;
  }
  auto *channel = static_cast<Channel *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Channel)));
  if (channel == nullptr) {
    closeIf(requestWrite);
    closeIf(replyRead);
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, ERROR_OUTOFMEMORY};
    return nullptr;
  }
  *channel = Channel{requestWrite, replyRead, gGeneration, nullptr};
  return channel;
}

// Hands the kept switches to a new helper (a call that never shows a box).
bool sendSwitches(Channel *channel) {
  Request request = {
      kSetDetectMsg, 0, {gSwitches[0], gSwitches[1], gSwitches[2], gSwitches[3], gSwitches[4]}, 0};
  Reply reply = {};
  return roundTrip(channel->requests, channel->replies, request, reply);
}

// Under the lock, with the helper running: a free channel, a new one while
// fewer than kMaxChannels are open, else null with no fault (all are busy).
Channel *takeChannel(Fault &fault) {
  if (Channel *channel = gFree) {
    gFree = channel->next;
    --gIdle;
    return channel;
  }
  if (gChannels >= kMaxChannels) return nullptr;
  Channel *channel = openChannel(fault);
  if (channel != nullptr) ++gChannels;
  return channel;
}

Channel *acquire(Fault &fault) {
  const uint32_t failedStarts = gFailedStarts.load();
  ExclusiveLock hold;
  Channel *channel = nullptr;
  bool fresh = false;
  const ULONGLONG deadline = GetTickCount64() + kChannelWaitMs;
  bool waitedOut = false;
  for (;;) {
    if (!gRunning) {
      fault = startOrShareFault(failedStarts);
      fresh = fault.text == nullptr;
      if (!fresh) break;
    }
    channel = takeChannel(fault);
    if (channel != nullptr || fault.text != nullptr) break;
    if (waitedOut) {
      fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, ERROR_TIMEOUT};
      break;
    }
    // Every channel is in a call: wait, with a bound, for one to come back.
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    waitedOut = left == 0 || !SleepConditionVariableSRW(&gChannelBack, &gLock, left, 0);
  }
  if (channel != nullptr && fresh && gSwitchesSet && !sendSwitches(channel)) {
    closeChannel(channel);
    channel = nullptr;
    tearDown();
    fault = {LQ73_BRIDGE_BOX_HELPER_ENDED, 0};
  }
  return channel;
}

// A channel of a helper that has gone since is only closed: its pipes lead
// nowhere.
void release(Channel *channel) {
  ExclusiveLock hold;
  const bool current = gRunning && channel->generation == gGeneration;
  if (current && gIdle < kIdleChannels) {
    channel->next = gFree;
    gFree = channel;
    ++gIdle;
  } else {
    closeChannel(channel);
    if (current) --gChannels;
  }
  WakeConditionVariable(&gChannelBack);
}

// The helper ended under a call: the first call to find out ends what is left
// of it; the others only close their channels.
void broken(Channel *channel) {
  ExclusiveLock hold;
  if (gRunning && channel->generation == gGeneration) tearDown();
  closeChannel(channel);
}

}  // namespace

void setOwnModule(HMODULE module) { gModule = module; }

bool helperRunning() {
  SharedLock hold;
  return gRunning;
}

bool forward(const Request &request, Reply &reply) {
  Fault fault;
  Channel *channel = acquire(fault);
  if (channel == nullptr) {
    uvclq73::lib::ShowErrorBox(fault.text, fault.code);
    return false;
  }
  if (!call(channel, request, reply)) {
    broken(channel);
    uvclq73::lib::ShowErrorBox(LQ73_BRIDGE_BOX_HELPER_ENDED);
    return false;
  }
  release(channel);
  return true;
}

int32_t forwardSwitches(const int32_t (&switches)[5]) {
  bool running = false;
  {
    ExclusiveLock hold;
    for (int i = 0; i < 5; ++i) gSwitches[i] = switches[i];
    gSwitchesSet = true;
    running = gRunning;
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
    process = std::exchange(gProcess, nullptr);
    job = std::exchange(gJob, nullptr);
    tearDown();
  }
  if (process != nullptr) {
    if (WaitForSingleObject(process, waitMs) != WAIT_OBJECT_0) TerminateProcess(process, 0);
    WaitForSingleObject(process, waitMs);
    CloseHandle(process);
  }
  closeIf(job);
}

}  // namespace uvclq73::bridge
