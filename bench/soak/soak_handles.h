// The handles of this process, one by one, so that a leak can be named by
// its type and object instead of being only a count.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace lq73soak {

struct OpenHandle {
  uintptr_t value = 0;
  std::string type;  // "Thread", "File", ...
  std::string name;  // the object's name where it has one
};

// Sorted by value; empty when the system handle table cannot be read.
std::vector<OpenHandle> openHandles();
// Handles in `after` whose value is not in `before`.
std::vector<OpenHandle> newHandles(const std::vector<OpenHandle> &before,
                                   const std::vector<OpenHandle> &after);

}  // namespace lq73soak
