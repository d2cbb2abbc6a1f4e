// The system handle table, read for one process: Wine 8 answers 0 to
// GetProcessHandleCount, so handles are counted and named from this table.
// The bridge tests count a helper's handles with it, the bench its own.
#pragma once

#include <windows.h>

#include <vector>

namespace uvclq73::test {

// An entry of SystemHandleInformation (16): one per open handle of the
// system.
struct SystemHandleEntry {
  ULONG processId;
  UCHAR objectType;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};

// The entries of process pid, in the table's order; false when the table
// cannot be read.
bool systemHandlesOf(DWORD pid, std::vector<SystemHandleEntry> &out);

}  // namespace uvclq73::test
