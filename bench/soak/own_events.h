// The events this program's own thread library makes. winpthreads, linked
// into the soak, gives a std::mutex or one of its internal locks an event
// the first time it is contended and keeps it while the lock lives; that may
// happen at any moment of a run. The handle check tells these from what the
// library leaves (the library itself creates no events) by watching the
// program's own CreateEventA and CloseHandle imports.
#pragma once

#include <windows.h>

#include <vector>

#include "open_handles.h"

namespace uvclq73::bench::soak {

// Installs the watch for the life of the process; false when the program
// has no such imports (nothing is then told apart).
bool watchOwnEvents();
// Whether h is an event the thread library made and has not closed.
bool isOwnEvent(const uvclq73::bench::OpenHandle &h);
// The handles of a list that are not such events.
std::vector<uvclq73::bench::OpenHandle> withoutOwnEvents(
    const std::vector<uvclq73::bench::OpenHandle> &all);

}  // namespace uvclq73::bench::soak
