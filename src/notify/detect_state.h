// Process-wide state of the change poller: the five notification switches,
// the last reported positions and the running poller's handle. Each is a
// lock-free 32-bit word shared by the host's threads and the poller.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace lq73 {

extern std::atomic<int32_t> bDetectAf;      // focus position, 0x3003
extern std::atomic<int32_t> bDetectLed;     // LED level, 0x3001
extern std::atomic<int32_t> bDetectZoom;    // zoom position, 0x3002
extern std::atomic<int32_t> bDetectAfFlag;  // focus event, 0x3004
extern std::atomic<int32_t> bDetectAe;      // exposure event, 0x3005

extern std::atomic<int32_t> iLastZoomValue;
extern std::atomic<int32_t> iLastAfValue;

// The running poller; null when none runs.
extern std::atomic<HANDLE> hDetectThread;

static_assert(sizeof(std::atomic<HANDLE>) == 4 && std::atomic<HANDLE>::is_always_lock_free);

inline bool AnyDetectSwitchOn() {
  return bDetectAf.load() || bDetectLed.load() || bDetectZoom.load() || bDetectAfFlag.load() ||
         bDetectAe.load();
}

}  // namespace lq73
