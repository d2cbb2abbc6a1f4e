// Between the two halves of the 64-bit library's bridge: the helper process
// (helper_process.cpp: its start, hello, switches, job and end) and the
// channel pool (channel_pool.cpp: the channels calls borrow, the watch on
// each, the calls waiting for one). Their shared state is one object, gBridge,
// whose fields say who writes them and under which lock. helper.h is what the
// rest of the library uses.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <atomic>

#include "common/srw_guard.h"
#include "protocol.h"

namespace uvclq73::bridge {

// How long the helper has for each step it must answer: its hello after a
// start, its answer to a request for a channel or to the switches handed to
// a new helper, and taking a call (its thread has read the request). A
// helper that misses one is ended as a dead one is. What follows once it has
// taken a call (the camera, a box) takes as long as it takes.
constexpr DWORD kStepWaitMs = 10000;

// A failure found under the lock, shown as a box once the lock is released.
struct Fault {
  const wchar_t *text = nullptr;  // printf format with at most one %d
  int32_t code = 0;
};

struct Channel;    // of the pool (channel_pool.cpp)
struct BoxServer;  // of the box channel (box_channel.cpp)

// The bridge's state in this process. Every field is read and written with
// `lock` held exclusively (helperRunning reads `helper.running` with it
// shared) unless its comment says otherwise.
struct BridgeState {
  // Starting the helper, opening a channel and ending the helper happen
  // under it; a call itself runs outside it, on the channel it borrowed.
  SRWLOCK lock = SRWLOCK_INIT;

  // Set at process attach, before any export can be called (the loader runs
  // DllMain first), and never written again: read without the lock.
  HMODULE module = nullptr;

  // The running helper. helper_process.cpp writes it; the pool reads
  // `running`, `generation` and `process` to open and hand back channels.
  struct Helper {
    bool running = false;
    uint32_t generation = 1;  // of the running helper; bumped when it goes
    HANDLE process = nullptr;
    HANDLE job = nullptr;         // kills the helper with the host
    HANDLE controlOut = nullptr;  // host writes the helper's standard input
    HANDLE controlIn = nullptr;   // host reads the helper's standard output
    // The switches last set with Lq73_SetDetectMsg, handed to each new
    // helper once they have been set.
    int32_t switches[5] = {1, 1, 1, 1, 1};
    bool switchesSet = false;
  } helper;

  // The channels of the running helper. channel_pool.cpp writes them; the
  // helper's end empties them (emptyPool) as it goes. A channel borrowed by
  // a call is that call's alone and is not on any list.
  struct Pool {
    // Signalled when a channel is handed back or the helper goes.
    CONDITION_VARIABLE channelBack = CONDITION_VARIABLE_INIT;
    Channel *freeList = nullptr;  // kept between calls, linked by Channel::next
    int channels = 0;             // open channels, in calls or free
    int idle = 0;                 // of them on freeList
  } pool;

  // Faults that ended or never made a helper, for the calls that waited
  // behind them: a call that waited behind one fails with its fault instead
  // of waiting as long again for a start of its own.
  struct Faults {
    // Bumped under the lock with each such fault. A call reads it before it
    // takes the lock, so it is atomic; that read only tells whether a fault
    // came while the call waited for the lock.
    std::atomic<uint32_t> shared{0};
    Fault lastShared;  // the last of them
    // The generation of the last helper ended because it did not answer in
    // time, so the calls it breaks say so rather than that it ended. Written
    // under the lock and by a channel's watch on a pool thread, which cannot
    // take the lock (closing a channel under it waits for its watch), before
    // the watch ends the helper; read under the lock by the calls that found
    // that helper ended, so after the write.
    std::atomic<uint32_t> unanswered{0};
  } faults;

  // The box channels: box_channel.cpp writes them.
  struct Boxes {
    // The generation of the helper whose box channel was asked for (0:
    // none), so each helper gets one, before its poller first starts.
    uint32_t generation = 0;
    // Each box channel's server, on a thread of the pool, until it has ended
    // and is reaped: one of a helper gone since may still have a box up.
    BoxServer *servers = nullptr;
    // The running helper's box channel while nobody serves it yet: its
    // server starts once a poller has (a start that fails starts no
    // thread); a box written meanwhile waits in the pipe.
    BoxServer *unserved = nullptr;
  } boxes;
};

extern BridgeState gBridge;

// gBridge.lock held for a scope, as the library's other locks are.
class ExclusiveLock : public common::ExclusiveGuard {
 public:
  ExclusiveLock() : ExclusiveGuard(gBridge.lock) {}
};
class SharedLock : public common::SharedGuard {
 public:
  SharedLock() : SharedGuard(gBridge.lock) {}
};

// Of the helper process (helper_process.cpp), for the pool.

// An anonymous pipe with room for a whole request or reply.
bool makePipe(HANDLE &read, HANDLE &write);
// Closes h unless it is null or invalid, and nulls it.
void closeIf(HANDLE &h);
// A request and its reply on the helper's control pipes, the reply within
// kStepWaitMs: 0, or the Windows error (ERROR_BROKEN_PIPE, ERROR_TIMEOUT).
DWORD controlRoundTrip(const Request &request, Reply &reply);
// Hands the kept switches to a new helper over a channel's pipes (a call
// that never shows a box): 0, or the error of the step.
DWORD sendSwitches(HANDLE requests, HANDLE replies);
// The box of a call that found the helper of `generation` gone.
Fault endedFault(uint32_t generation);
// Under the lock, with the helper running: the fault of a step with the
// helper that failed with `error` (ended, or too slow to answer); the helper
// is ended.
Fault stepFailed(DWORD error);
// Under the lock, with no helper running: starts one unless a start failed,
// or a helper was given up on, since gBridge.faults.shared was faultsBefore.
Fault startOrShareFault(uint32_t faultsBefore);
// Under the lock: ends the helper and closes its free channels. Calls still
// running on channels of this helper find their pipes broken and close them
// themselves.
void tearDown();

// Of the box channel (box_channel.cpp), for the pool and the helper's end.

// Under the lock, with the helper running: gives it a box channel unless it
// has asked for one already. A fault only when the helper did not answer in
// time or ended (it is torn down); a helper that refuses keeps showing the
// poller's boxes itself.
Fault openBoxChannel();
// With the helper gone: waits up to waitMs for the box channels' servers to
// end (their pipes broke) and reaps them. Not under the lock.
void endBoxServers(DWORD waitMs);

// Of the channel pool (channel_pool.cpp), for the helper's end.

// Under the lock, as the helper goes: closes the free channels, counts none
// open, and wakes the calls waiting for one (they start the next helper).
void emptyPool();

}  // namespace uvclq73::bridge
