/*
 * Starts the process with no camera open, no interface library loaded and level zero.
 */
#include "core/device_state.h"

namespace lq73 {

std::atomic<int32_t> hDevice{kNoDevice};
std::atomic<HMODULE> hCamInterface{nullptr};
std::atomic<int32_t> iLastLedValue{0};

}  // namespace lq73
