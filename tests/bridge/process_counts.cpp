#include "process_counts.h"

#include <tlhelp32.h>

#include <vector>

#include "handle_table.h"

namespace uvclq73::test {

int threadCountOf(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
    if (entry.th32OwnerProcessID == pid) ++n;
  CloseHandle(snap);
  return n;
}

int handlesOf(DWORD pid) {
  std::vector<SystemHandleEntry> entries;
  return systemHandlesOf(pid, entries) ? static_cast<int>(entries.size()) : -1;
}

int settlesAtMost(const std::function<int()> &count, int most, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  int n = count();
  while (n > most && GetTickCount64() < end) {
    Sleep(10);
    n = count();
  }
  return n;
}

}  // namespace uvclq73::test
