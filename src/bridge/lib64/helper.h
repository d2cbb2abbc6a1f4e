// The 32-bit helper process of a 64-bit host and the channels to it.
//
// One helper per process, started at the first call that needs it and ended
// when the library is unloaded or the helper breaks down. Each call borrows a
// data channel for its request and reply; a thread that finds none free gets
// a new one, so calls on several host threads run side by side in the helper
// as they would in-process, up to a bound. The few channels kept between
// calls belong to no thread, so a thread that ends leaves nothing behind.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "protocol.h"

namespace uvclq73::bridge {

// Sends one request and waits for its reply. False when the bridge failed
// (helper missing, not startable, or ended during the call): its box has been
// shown on the calling thread and the helper is gone, so the camera counts as
// closed and the next call starts a new helper.
bool forward(const Request &request, Reply &reply);

// Whether a helper runs right now (a call with no camera to act on may then
// answer without starting one).
bool helperRunning();

// Keeps the notification switches for the next helper, and forwards them to
// the running one. Returns the helper's result, or 1 when none runs.
int32_t forwardSwitches(const int32_t (&switches)[5]);

// After a start of the poller that succeeded: the running helper's box
// channel (opened before the start) gets its server, a thread of the pool
// that shows the poller's boxes here, unless it has one.
void serveBoxChannel();

// Ends the helper and closes every channel; waits up to waitMs for the
// helper process to be gone. For the library's unload.
void endHelper(DWORD waitMs);

// The module handle of this library, set at process attach.
void setOwnModule(HMODULE module);

}  // namespace uvclq73::bridge
