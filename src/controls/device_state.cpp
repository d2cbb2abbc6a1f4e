/*
 * Gives the LED level and its two set counters storage, starting at 0.
 */
#include "controls/device_state.h"

namespace uvclq73::lib {

std::atomic<int32_t> iLastLedValue{0};
std::atomic<uint32_t> gLedSetsBegun{0};
std::atomic<uint32_t> gLedSetsEnded{0};

}  // namespace uvclq73::lib
