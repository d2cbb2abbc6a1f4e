// The helper's poller threads, handed to the host so that it can wait for
// them to end: a 64-bit host's Lq73_SetDetectMsg(0, 0, 0, 0, 0) returns once
// the poller has ended, as the C++ layer's Watcher::stop needs.
#pragma once

#include <windows.h>

#include "protocol.h"

namespace uvclq73::bridge::host32 {

// The host process, to hand it thread handles; from main(), once.
void noteHost(DWORD hostPid);

// The reply of a kPollerThreads request: result is how many poller threads
// out[] names (at most two), each a handle of the host's own that can only
// be waited on; 0 when none runs or they cannot be handed over.
uvclq73::bridge::Reply handOverPollerThreads();

}  // namespace uvclq73::bridge::host32
