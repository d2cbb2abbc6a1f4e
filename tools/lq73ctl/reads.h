// The reads of one value: led, exposure and standby-time without an
// argument, serial, user-active. A read failed when it raised a box (some
// values cannot tell a failure from a value otherwise).
#pragma once

#include "UvcLq73.hpp"
#include "options.h"

namespace uvclq73::ctl {

bool runRead(const uvclq73::Camera &camera, const Options &options);

}  // namespace uvclq73::ctl
