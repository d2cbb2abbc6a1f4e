// What the soak accepts of the library under random faults: which error
// boxes may appear, which run-log records, and how a poller message looks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box_observer.h"
#include "run_log.h"

namespace uvclq73::bench::soak {

enum class BoxKind {
  Expected,  // a refused request, a failed open, no camera open
  OpenRace,  // an open that lost the interface library to the other host
             // thread's close between its load and its call
  Fault,     // never right: the library is broken
};

// Classifies a box by its text and shape; `why` says what is wrong with a
// Fault.
BoxKind classifyBox(const uvclq73::test::Box &box, std::string &why);

// The last-error codes the simulated camera's random refusals carry.
bool isInjectedLastError(long code);

struct LogCheck {
  bool ok = false;
  std::string error;  // why it is not well-formed
  size_t records = 0;
  size_t platformReports = 0;         // "This system is ..." (one per load)
  size_t retryNotes = 0;              // "can't get device handle, now try to reset it"
  std::vector<std::wstring> unknown;  // messages the library never writes
};
// Reads and parses <dir>\UvcLq73Run.log.
LogCheck checkRunLog(const std::wstring &dir);

}  // namespace uvclq73::bench::soak
