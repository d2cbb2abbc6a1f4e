// The one open camera of the process.
//
// These words are read and written by the host's threads and the poller
// without a lock; each is a lock-free 32-bit atomic.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace lq73 {

constexpr int32_t kNoDevice = -1;

// Handle from Cam_OpenDevice; kNoDevice when no camera is open.
extern std::atomic<int32_t> hDevice;
// The loaded cam_interface.dll; null when not loaded.
extern std::atomic<HMODULE> hCamInterface;
// LED level last reported to the host or set by it.
extern std::atomic<int32_t> iLastLedValue;
// Counted by Lq73_SetLEDValue as it begins and as it ends, so that the
// poller can tell when a host's set overlapped its read of the level.
extern std::atomic<uint32_t> uLedSetsBegun;
extern std::atomic<uint32_t> uLedSetsEnded;

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<HMODULE>) == 4 && std::atomic<HMODULE>::is_always_lock_free);

inline bool DeviceIsOpen() { return hDevice.load() != kNoDevice; }

}  // namespace lq73
