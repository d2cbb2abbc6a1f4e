// The channel pool: the data channels calls borrow and hand back, the watch
// on each that ends a helper which does not take a call, and the calls that
// wait for a channel while every one is in a call.
#include <atomic>
#include <initializer_list>
#include <new>

#include "UvcLq73.h"
#include "diag/diagnostics.h"
#include "lib64/bridge_state.h"
#include "lib64/helper.h"
#include "pipe_io.h"

namespace uvclq73::bridge {

// One data channel. Opened under the lock, then owned by one call at a time
// (or kept on the pool's free list): its pipes are used without the lock.
// `unread`, `helper` and `generation` do not change once it is open, so its
// watch reads them without the lock too; the watch and the call share only
// the two atomics.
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
  Channel *next;  // on the free list, under the lock
};

namespace {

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

int32_t asCode() { return static_cast<int32_t>(GetLastError()); }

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
  gBridge.faults.unanswered.store(channel.generation);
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

// Under the lock, with the helper running: a new data channel, or null with
// the fault (the helper is torn down when it broke or did not answer).
Channel *openChannel(Fault &fault) {
  const HANDLE process = gBridge.helper.process;
  void *memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Channel));
  if (memory == nullptr) {
    fault = {LQ73_BRIDGE_BOX_NO_CHANNEL, ERROR_OUTOFMEMORY};
    return nullptr;
  }
  auto *channel = new (memory) Channel{};
  channel->generation = gBridge.helper.generation;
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
      !DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &channel->helper,
                       PROCESS_TERMINATE, FALSE, 0) ||
      !makePipe(channel->unread, channel->requests))
    return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()});
  if (!makePipe(channel->replies, replyWrite)) return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()});
  // The helper gets the request pipe's read end (the host keeps it too, to
  // see whether a request was taken) and the reply pipe's write end, which
  // only the helper keeps.
  HANDLE theirRead = nullptr, theirWrite = nullptr;
  bool moved = DuplicateHandle(GetCurrentProcess(), channel->unread, process, &theirRead, 0, FALSE,
                               DUPLICATE_SAME_ACCESS);
  if (moved)
    moved = DuplicateHandle(GetCurrentProcess(), replyWrite, process, &theirWrite, 0, FALSE,
                            DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE);
  else
    closeIf(replyWrite);
  if (!moved) {
    // A move closes its source whether or not it succeeds.
    Fault why = {LQ73_BRIDGE_BOX_NO_CHANNEL, asCode()};
    // A helper that ended while no call read its pipes (the others may be
    // showing its boxes) refuses the move, perhaps while it is still ending:
    // it is gone, not out of channels.
    if (WaitForSingleObject(process, 1000) == WAIT_OBJECT_0) {
      why = endedFault(gBridge.helper.generation);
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
  if (const DWORD error = controlRoundTrip(request, reply)) return fail(stepFailed(error));
  if (reply.status != kOk) return fail({LQ73_BRIDGE_BOX_NO_CHANNEL, reply.result});
  return channel;
}

// Under the lock, with the helper running: a free channel, a new one while
// fewer than kMaxChannels are open, else null with no fault (all are busy).
Channel *takeChannel(Fault &fault) {
  BridgeState::Pool &pool = gBridge.pool;
  if (Channel *channel = pool.freeList) {
    pool.freeList = channel->next;
    --pool.idle;
    return channel;
  }
  if (pool.channels >= kMaxChannels) return nullptr;
  Channel *channel = openChannel(fault);
  if (channel != nullptr) ++pool.channels;
  return channel;
}

// A channel for a call; for a start of the poller (`forPoller`) the helper
// has its box channel first, so that the poller's first box comes here.
Channel *acquire(Fault &fault, bool forPoller) {
  const uint32_t faultsBefore = gBridge.faults.shared.load();
  ExclusiveLock hold;
  Channel *channel = nullptr;
  bool fresh = false;
  const ULONGLONG deadline = GetTickCount64() + kChannelWaitMs;
  bool waitedOut = false;
  for (;;) {
    if (!gBridge.helper.running) {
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
    waitedOut =
        left == 0 || !SleepConditionVariableSRW(&gBridge.pool.channelBack, &gBridge.lock, left, 0);
  }
  if (channel != nullptr && fresh && gBridge.helper.switchesSet) {
    if (const DWORD error = sendSwitches(channel->requests, channel->replies)) {
      closeChannel(channel);
      channel = nullptr;
      fault = stepFailed(error);
    }
  }
  if (channel != nullptr && forPoller) {
    fault = openBoxChannel();
    if (fault.text != nullptr) {
      // The helper was torn down, which counted this channel out.
      closeChannel(channel);
      channel = nullptr;
    }
  }
  return channel;
}

// A channel of a helper that has gone since is only closed: its pipes lead
// nowhere.
void release(Channel *channel) {
  ExclusiveLock hold;
  BridgeState::Pool &pool = gBridge.pool;
  const bool current = gBridge.helper.running && channel->generation == gBridge.helper.generation;
  if (current && pool.idle < kIdleChannels) {
    channel->next = pool.freeList;
    pool.freeList = channel;
    ++pool.idle;
  } else {
    closeChannel(channel);
    if (current) --pool.channels;
  }
  WakeConditionVariable(&pool.channelBack);
}

// The helper ended under a call: the first call to find out ends what is left
// of it; the others only close their channels. Returns the call's box.
Fault broken(Channel *channel) {
  ExclusiveLock hold;
  const Fault fault = endedFault(channel->generation);
  if (gBridge.helper.running && channel->generation == gBridge.helper.generation) tearDown();
  closeChannel(channel);
  return fault;
}

}  // namespace

void emptyPool() {
  BridgeState::Pool &pool = gBridge.pool;
  while (Channel *c = pool.freeList) {
    pool.freeList = c->next;
    closeChannel(c);
  }
  pool.channels = 0;
  pool.idle = 0;
  WakeAllConditionVariable(&pool.channelBack);
}

bool forward(const Request &request, Reply &reply) {
  Fault fault;
  Channel *channel = acquire(fault, request.op == kStartThreadToDetectPropChange);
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

}  // namespace uvclq73::bridge
