// The one open camera of the process: the device handle and the loaded
// interface library (kept by the binding, caminterface/), and the LED level
// that the poller compares against.
//
// These words are read and written by the host's threads and the poller
// without a lock; each is a lock-free 32-bit atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "caminterface/cam_interface.h"

namespace uvclq73::lib {

// LED level last reported to the host or set by it.
extern std::atomic<int32_t> iLastLedValue;
// Counted by Lq73_SetLEDValue as it begins and as it ends, so that the
// poller can tell when a host's set overlapped its read of the level.
extern std::atomic<uint32_t> gLedSetsBegun;
extern std::atomic<uint32_t> gLedSetsEnded;

}  // namespace uvclq73::lib
