// The handles of this process, one by one, so that a leak can be named by
// its type and object instead of being only a count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uvclq73::bench {

struct OpenHandle {
  uintptr_t value = 0;
  std::string type;        // "Thread", "File", ...
  std::string name;        // the object's name where it has one
  unsigned typeIndex = 0;  // the system handle table's object type number
  ACCESS_MASK access = 0;  // granted access, from the same table
  bool closed = false;     // closed again between the table read and the query
  std::string detail;      // thread or process id and state, file kind
};

// Values of this process's handles from the system handle table, sorted;
// empty when the table cannot be read.
std::vector<uintptr_t> handleValues();
// The same with type, name and detail, sorted by value. A handle another
// thread closed while it was read comes out with `closed` set, its type
// taken from another handle of the same type number where there is one.
std::vector<OpenHandle> openHandles();
// Handles in `after` whose value is not in `before`, or whose value now
// holds an object of another type; closed ones left out.
std::vector<OpenHandle> newHandles(const std::vector<OpenHandle> &before,
                                   const std::vector<OpenHandle> &after);
// Open handles of a list (the closed ones left out).
size_t openCount(const std::vector<OpenHandle> &handles);
// "0x48 Thread (thread 212, running) access 0x1fffff" and the like.
std::string describe(const OpenHandle &h);

}  // namespace uvclq73::bench
