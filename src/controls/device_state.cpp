#include "controls/device_state.h"

namespace lq73 {

std::atomic<int32_t> iLastLedValue{0};
std::atomic<uint32_t> uLedSetsBegun{0};
std::atomic<uint32_t> uLedSetsEnded{0};

}  // namespace lq73
