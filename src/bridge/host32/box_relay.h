// Boxes of the 32-bit library raised during a call travel to the host, which
// shows them on the thread that made the call. The boxes of threads that
// serve no channel (the poller's) travel over the box channel, where a host
// thread shows them; without one (or once it broke) the helper shows them.
#pragma once

#include <windows.h>

namespace uvclq73::bridge::host32 {

// The pipes of the channel a thread serves.
struct Pipes {
  HANDLE requests;
  HANDLE replies;
};

// Takes the library's import of MessageBoxW for the life of the helper.
// False when it cannot (the library's boxes are then shown here).
bool relayBoxes(HMODULE library);

// From now on the calling thread's boxes go to the host over `pipes`, which
// must live as long as the thread.
void relayThreadBoxes(const Pipes *pipes);

// From now on the boxes of threads that serve no channel go to the host over
// `pipes` (answers read, boxes written), kept for the life of the helper.
// False (handles left to the caller) when there is one already or the
// library's boxes are not relayed.
bool relayOtherBoxes(const Pipes &pipes);

}  // namespace uvclq73::bridge::host32
