// Data channels of the helper: one thread per channel, each serving the
// requests of one host thread at a time.
#pragma once

#include <windows.h>

#include "host32/library.h"

namespace uvclq73::bridge::host32 {

// Starts a thread that answers requests read from `requests` on `replies`
// until the host closes the channel; takes both handles. False (handles
// closed) when the thread cannot be created; false with ERROR_INVALID_HANDLE
// (handles left alone) when they are one handle or a pipe of a channel
// already served. Called from one thread.
bool serveChannel(const Library &lib, HANDLE requests, HANDLE replies);

}  // namespace uvclq73::bridge::host32
