// Boxes of the 32-bit library raised during a call travel to the host, which
// shows them on the thread that made the call; the helper shows only the
// boxes of threads that serve no channel (the poller's).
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

}  // namespace uvclq73::bridge::host32
