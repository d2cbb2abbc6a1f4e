// The end of the helper's poller, for Lq73_SetDetectMsg(0, 0, 0, 0, 0): a
// 64-bit host cannot see the poller's thread, which runs in the helper, so
// that call itself returns once the poller has ended, as a host (and the C++
// layer's Watcher::stop) waits for it before closing the camera.
#pragma once

#include <windows.h>

namespace uvclq73::bridge {

// The longest wait for the poller to end: an ordinary end takes one poll
// period (300 ms) plus a request under way; a poller held longer (its box
// up, a camera that does not answer, a window that does not answer) is left
// running.
constexpr DWORD kPollerEndMs = 10000;

// Waits until the running helper's poller threads have ended, at most
// kPollerEndMs, while the messages other threads send to this thread's
// windows are handled (the poller may be sending one right now). Returns at
// once on a thread that is handling a message sent by another thread: that
// may be the poller's own, which ends only after it is answered.
void awaitPollerEnd();

}  // namespace uvclq73::bridge
