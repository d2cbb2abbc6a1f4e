// watch: the C++ layer's watcher receives the poller's WM_CAM_* messages and
// each one is printed as it arrives.
#pragma once

#include <cstdint>

#include "UvcLq73.hpp"

namespace uvclq73::ctl {

struct WatchResult {
  bool started = false;  // the library accepted the window (a camera is open)
  unsigned messages = 0;
};

// Runs until seconds pass (0: until Ctrl+C). The camera stays open
// afterwards, with the poller ended.
WatchResult watch(const uvclq73::Camera &camera, uint32_t seconds, const uvclq73::Switches &watched,
                  bool json, const char *indent);

}  // namespace uvclq73::ctl
