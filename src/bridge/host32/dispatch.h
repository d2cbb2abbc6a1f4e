// One call of the 32-bit library for one request record.
#pragma once

#include "host32/library.h"
#include "protocol.h"

namespace uvclq73::bridge::host32 {

// Runs the export the request names (on the calling thread, so a box it
// shows blocks only this channel) and fills the reply.
uvclq73::bridge::Reply dispatch(const Library &lib, const uvclq73::bridge::Request &rq);

}  // namespace uvclq73::bridge::host32
