// watch: a message-only window on the main thread receives the poller's
// WM_CAM_* messages and prints each one as it arrives.
#pragma once

#include <cstdint>

#include "events.h"

namespace lq73ctl {

struct WatchResult {
  bool started = false;  // the library accepted the window (a camera is open)
  unsigned messages = 0;
};

// Runs until seconds pass (0: until Ctrl+C). The camera must be open; it
// stays open afterwards, with the poller told to stop.
WatchResult Watch(uint32_t seconds, const bool (&watched)[kEventKinds], bool json,
                  const char *indent);

}  // namespace lq73ctl
