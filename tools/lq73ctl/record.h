// record: lq73ctl check with the recorder between the library and the
// camera's interface library, for a bug report (docs/recording.md). It
// renames the camera's cam_interface.dll beside UvcLq73.dll (in the 64-bit
// kit, beside the 32-bit one in x86\) to cam_interface.real.dll, puts the
// recorder in its place, runs the check, and puts the camera's library back
// on every path, Ctrl+C included.
#pragma once

#include "options.h"

namespace uvclq73::ctl {

int runRecord(const Options &options);

}  // namespace uvclq73::ctl
