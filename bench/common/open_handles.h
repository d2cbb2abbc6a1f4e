// The handles of this process, one by one, so that a leak can be named by
// its type and object instead of being only a count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lq73bench {

struct OpenHandle {
  uintptr_t value = 0;
  std::string type;  // "Thread", "File", ...
  std::string name;  // the object's name where it has one
};

// Values of this process's handles from the system handle table, sorted;
// empty when the table cannot be read.
std::vector<uintptr_t> handleValues();
// The same with type and name. Sorted by value.
std::vector<OpenHandle> openHandles();
// Handles in `after` whose value is not in `before`.
std::vector<OpenHandle> newHandles(const std::vector<OpenHandle> &before,
                                   const std::vector<OpenHandle> &after);

}  // namespace lq73bench
