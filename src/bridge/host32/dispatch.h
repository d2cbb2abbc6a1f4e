// One call of the 32-bit library for one request record.
#pragma once

#include "host32/library.h"
#include "protocol.h"

namespace lq73host {

// Runs the export the request names (on the calling thread, so a box it
// shows blocks only this channel) and fills the reply.
lq73bridge::Reply Dispatch(const Library &lib, const lq73bridge::Request &rq);

}  // namespace lq73host
