/*
 * Defines the one shared state object and the marker address for a starting poller.
 */
#include "common/library_state.h"

namespace uvclq73::lib {

LibraryState gLibrary;

namespace {
const char kStartingMark = 0;
}
const HANDLE LibraryState::kStartingPoller =
    reinterpret_cast<HANDLE>(const_cast<char *>(&kStartingMark));

}  // namespace uvclq73::lib
