// Process-wide state of the change poller: the five notification switches,
// the last reported positions and the running poller's handle. Each is a
// lock-free 32-bit word shared by the host's threads and the poller.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace uvclq73::lib {

extern std::atomic<int32_t> bDetectAf;      // focus position, 0x3003
extern std::atomic<int32_t> bDetectLed;     // LED level, 0x3001
extern std::atomic<int32_t> bDetectZoom;    // zoom position, 0x3002
extern std::atomic<int32_t> bDetectAfFlag;  // focus event, 0x3004
extern std::atomic<int32_t> bDetectAe;      // exposure event, 0x3005

extern std::atomic<int32_t> iLastZoomValue;
extern std::atomic<int32_t> iLastAfValue;

// The running poller's thread handle; null when none runs, and
// kStartingPoller while a start creates the thread. Only compared, never
// waited on or closed, unless it holds a real handle.
extern std::atomic<HANDLE> hDetectThread;
// Not a handle: the address of an object of the library, which is neither a
// pseudo-handle (GetCurrentThread() is -2, GetCurrentProcess() -1) nor a
// value the system hands out as a handle (small multiples of 4).
extern const HANDLE kStartingPoller;

static_assert(sizeof(std::atomic<HANDLE>) == 4 && std::atomic<HANDLE>::is_always_lock_free);

inline bool anyDetectSwitchOn() {
  return bDetectAf.load() || bDetectLed.load() || bDetectZoom.load() || bDetectAfFlag.load() ||
         bDetectAe.load();
}

}  // namespace uvclq73::lib
