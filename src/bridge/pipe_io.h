// Whole records over a pipe, for both ends of the bridge: a read or write
// that the pipe splits is continued until the record is complete.
#pragma once

#include <windows.h>

namespace uvclq73::bridge {

// Reads exactly size bytes; false when the pipe broke.
inline bool readAll(HANDLE pipe, void *data, DWORD size) {
  auto *p = static_cast<char *>(data);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, p, size, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

// Writes exactly size bytes; false when the pipe broke.
inline bool writeAll(HANDLE pipe, const void *data, DWORD size) {
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(pipe, p, size, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

}  // namespace uvclq73::bridge
