#include "lib64/helper.h"

#include <atomic>
#include <cwchar>
#include <new>
#include <utility>

#include "UvcLq73.h"
#include "diag/diagnostics.h"
#include "pipe_io.h"

namespace uvclq73::bridge {
namespace {

// How long the helper has for each step it must answer: its hello after a
// start, its answer to a request for a channel or to the switches handed to
// a new helper, and taking a call (its thread has read the request). A
// helper that misses one is ended as a dead one is. What follows once it has
// taken a call (the camera, a box) takes as long as it takes.
constexpr DWORD kStepWaitMs = 10000;

struct Channel {
  HANDLE requests;  // host writes
  HANDLE replies;   // host reads
  // The request pipe's read end, which the helper reads too: a request still
  // in the pipe has not been taken.
  HANDLE unread;
  HANDLE helper;  // the helper process, ended when it does not take a call
  PTP_TIMER watch;
  // When the request of the call under way was written (0: none, or the
  // helper has answered it), and whether the watch is due to look.
  std::atomic<ULONGLONG> writtenAt{0};
  std::atomic<bool> armed{false};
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

// Faults under the lock that ended or never made a helper (a start that
// failed, a helper that did not answer), read by a call before it takes the
// lock: a call that waited behind one fails with its fault instead of
// waiting as long again for a start of its own.
std::atomic<uint32_t> gSharedFaults{0};
Fault gLastSharedFault;

// The generation of the last helper ended because it did not answer in
// time: the calls it breaks say so rather than that it ended.
std::atomic<uint32_t> gUnanswered{0};

constexpr Fault kNoAnswer = {LQ73_BRIDGE_BOX_NO_ANSWER, ERROR_TIMEOUT};

// The box of a call that found the helper of `generation` gone.
Fault endedFault(uint32_t generation) {
  if (gUnanswered.load() == generation) return kNoAnswer;
  return {LQ73_BRIDGE_BOX_HELPER_ENDED, 0};
}

// Reads exactly size bytes, waiting at most waitMs for them. The pipes are
// anonymous, so they cannot be read with a timeout: what has arrived is
// read, and an empty pipe is looked at again after a short pause. Returns 0,
// or the Windows error: ERROR_BROKEN_PIPE when the helper ended first,
// ERROR_TIMEOUT when the time ran out. For the steps that are rare (a start,
// a new channel); a call's own wait is watched instead (watchTaking).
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

// Makes the channel's watch look in ms (unless it is due already).
void arm(Channel &channel, DWORD ms) {
  if (channel.armed.exchange(true)) return;
  ULARGE_INTEGER due;
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(ms) * 10000);  // relative
  FILETIME at = {due.LowPart, due.HighPart};
  SetThreadpoolTimer(channel.watch, &at, 0, 0);
}

// The watch of a channel, on a thread of the pool: a request written
// kStepWaitMs ago and still in the pipe was not taken, so the helper is
// ended; the call then finds its pipes broken. One that was taken is the
// camera's time and is left alone. A call does not set the watch's time
// itself (a burst of calls would keep the pool busy): it looks when it was
// set for, then again for the call under way then.
void CALLBACK watchTaking(PTP_CALLBACK_INSTANCE, void *context, PTP_TIMER) {
  Channel &channel = *static_cast<Channel *>(context);
  channel.armed.store(false);
  const ULONGLONG writtenAt = channel.writtenAt.load();
  if (writtenAt == 0) return;
  const ULONGLONG waited = GetTickCount64() - writtenAt;
  if (waited < kStepWaitMs) {
    arm(channel, static_cast<DWORD>(kStepWaitMs - waited));
    return;
  }
  DWORD unread = 0;
  if (!PeekNamedPipe(channel.unread, nullptr, 0, nullptr, &unread, nullptr) || unread == 0) return;
  // Still the same call: a later one (which set the watch itself) may have
  // written just now.
  if (channel.writtenAt.load() != writtenAt) return;
  gUnanswered.store(channel.generation);
  TerminateProcess(channel.helper, ERROR_TIMEOUT);
}

// A call on a data channel: the boxes the call raises in the helper are
// shown here, on the calling thread, from this library's own MessageBoxW,
// and their results go back; then the call's reply.
bool call(Channel *channel, const Request &request, Reply &reply) {
  const ULONGLONG now = GetTickCount64();
  channel->writtenAt.store(now != 0 ? now : 1);
  arm(*channel, kStepWaitMs);
  const bool written = writeAll(channel->requests, &request, sizeof request);
  const bool answered = written && readAll(channel->replies, &reply, sizeof reply);
  // Taken, or the helper is gone: no longer watched.
  channel->writtenAt.store(0);
  if (!answered) return false;
  for (;;) {
    if (reply.status != kBox) return true;
    if (reply.result < 0 || reply.result > kBoxTextUnits) return false;
    wchar_t text[kBoxTextUnits + 1];
    const auto units = static_cast<DWORD>(reply.result);
    if (!readAll(channel->replies, text, units * static_cast<DWORD>(sizeof(wchar_t)))) return false;
    text[units] = L'\0';
    const int shown = MessageBoxW(nullptr, text, L"ERROR!!", MB_OK);
    const Request answer = {kBoxAnswer, 0, {shown, 0, 0, 0, 0}, 0};
    if (!writeAll(channel->requests, &answer, sizeof answer)) return false;
    if (!readAll(channel->replies, &reply, sizeof reply)) return false;
  }
}

void closeChannel(Channel *channel) {
  // The watch is stopped, and one looking right now is waited for, before
  // what it looks at goes.
  SetThreadpoolTimer(channel->watch, nullptr, 0, 0);
  WaitForThreadpoolTimerCallbacks(channel->watch, TRUE);
  CloseThreadpoolTimer(channel->watch);
  CloseHandle(channel->requests);
  CloseHandle(channel->replies);
  CloseHandle(channel->unread);
  CloseHandle(channel->helper);
  channel->~Channel();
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

// Reads the new helper's hello, within kStepWaitMs. Returns 0, or the
// Windows error: ERROR_BROKEN_PIPE when the helper ended first,
// ERROR_TIMEOUT when the time ran out, ERROR_INVALID_DATA for something else.
DWORD readHello(Hello &hello) {
  if (const DWORD error = readWithin(gControlIn, &hello, sizeof hello, kStepWaitMs)) return error;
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

// Under the lock: a fault that calls waiting for the lock meanwhile share.
Fault shared(Fault fault) {
  gLastSharedFault = fault;
  gSharedFaults.fetch_add(1);
  return fault;
}

// Under the lock, with the helper running: it did not answer within its
// bound, so it is ended as a dead one is.
Fault notAnswering() {
  gUnanswered.store(gGeneration);
  tearDown();
  return shared(kNoAnswer);
}

// Under the lock, with the helper running: the fault of a step with the
// helper that failed with `error` (ended, or too slow to answer).
Fault stepFailed(DWORD error) {
  if (error == ERROR_TIMEOUT) return notAnswering();
  const Fault fault = endedFault(gGeneration);
  tearDown();
  return fault;
}

// Under the lock, with no helper running: starts one unless a start failed,
// or a helper was given up on, while this call waited for the lock.
Fault startOrShareFault(uint32_t faultsBefore) {
  if (gSharedFaults.load() != faultsBefore) return gLastSharedFault;
  Fault fault = startHelper();
  return fault.text != nullptr ? shared(fault) : fault;
}

// Under the lock, with the helper running: a new data channel, or null with
// the fault (the helper is torn down when it broke or did not answer).
Channel *openChannel(Fault &fault) {
  void *memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Channel));
  if (memory == nullptr) {
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, ERROR_OUTOFMEMORY};
    return nullptr;
  }
  auto *channel = new (memory) Channel{};
  channel->generation = gGeneration;
  // Whatever this channel holds so far goes when it fails.
  const auto fail = [channel, &fault](Fault why) -> Channel * {
    fault = why;
    if (channel->watch != nullptr) CloseThreadpoolTimer(channel->watch);
    for (HANDLE h : {channel->requests, channel->replies, channel->unread, channel->helper})
      if (h != nullptr) CloseHandle(h);
    channel->~Channel();
    HeapFree(GetProcessHeap(), 0, channel);
    return nullptr;
  };
  HANDLE replyWrite = nullptr;
  channel->watch = CreateThreadpoolTimer(watchTaking, channel, nullptr);
  if (channel->watch == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), gProcess, GetCurrentProcess(), &channel->helper,
                       PROCESS_TERMINATE, FALSE, 0) ||
      !makePipe(channel->unread, channel->requests))
    return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()});
  if (!makePipe(channel->replies, replyWrite)) return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()});
  // The helper gets the request pipe's read end (the host keeps it too, to
  // see whether a request was taken) and the reply pipe's write end, which
  // only the helper keeps.
  HANDLE theirRead = nullptr, theirWrite = nullptr;
  bool moved = DuplicateHandle(GetCurrentProcess(), channel->unread, gProcess, &theirRead, 0, FALSE,
                               DUPLICATE_SAME_ACCESS);
  if (moved)
    moved = DuplicateHandle(GetCurrentProcess(), replyWrite, gProcess, &theirWrite, 0, FALSE,
                            DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE);
  else
    closeIf(replyWrite);
  if (!moved) {
    // A move closes its source whether or not it succeeds.
    Fault why = {LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()};
    // A helper that ended while no call read its pipes (the others may be
    // showing its boxes) refuses the move, perhaps while it is still ending:
    // it is gone, not out of channels.
    if (WaitForSingleObject(gProcess, 1000) == WAIT_OBJECT_0) {
      why = endedFault(gGeneration);
      tearDown();
    }
    return fail(why);
  }
  Request request = {kNewChannel,
                     0,
                     {static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirRead)),
                      static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirWrite)), 0, 0, 0},
                     0};
  Reply reply = {};
  if (const DWORD error = roundTrip(gControlOut, gControlIn, request, reply))
    return fail(stepFailed(error));
  if (reply.status != kOk) return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, reply.result});
  return channel;
}

// Hands the kept switches to a new helper (a call that never shows a box):
// 0, or the error of the step.
DWORD sendSwitches(Channel *channel) {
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
  const uint32_t faultsBefore = gSharedFaults.load();
  ExclusiveLock hold;
  Channel *channel = nullptr;
  bool fresh = false;
  const ULONGLONG deadline = GetTickCount64() + kChannelWaitMs;
  bool waitedOut = false;
  for (;;) {
    if (!gRunning) {
      fault = startOrShareFault(faultsBefore);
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
  if (channel != nullptr && fresh && gSwitchesSet) {
    if (const DWORD error = sendSwitches(channel)) {
      closeChannel(channel);
      channel = nullptr;
      fault = stepFailed(error);
    }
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
// of it; the others only close their channels. Returns the call's box.
Fault broken(Channel *channel) {
  ExclusiveLock hold;
  const Fault fault = endedFault(channel->generation);
  if (gRunning && channel->generation == gGeneration) tearDown();
  closeChannel(channel);
  return fault;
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
    fault = broken(channel);
    uvclq73::lib::ShowErrorBox(fault.text, fault.code);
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
