// Reads of the camera's property page.
#pragma once

#include <cstdint>

namespace uvclq73::lib {

// One property-page read into whichever locations are given (each may be
// null). Silent when no camera is open. Returns 1 on success.
int32_t GetPropEx(int32_t *zoom, int32_t *af, int32_t *led, uint8_t *flags);

}  // namespace uvclq73::lib
