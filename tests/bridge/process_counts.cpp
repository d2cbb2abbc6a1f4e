#include "process_counts.h"

#include <tlhelp32.h>

#include <vector>

namespace lq73test {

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

namespace {

// An entry of SystemHandleInformation (16): one per open handle of the
// system. Wine 8 answers 0 to GetProcessHandleCount, so the table is counted.
struct SystemHandleEntry {
  ULONG processId;
  UCHAR objectType;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};
using QuerySystemInformationFn = LONG(WINAPI *)(ULONG, PVOID, ULONG, PULONG);

}  // namespace

int handlesOf(DWORD pid) {
  auto query = reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt) {
    ULONG needed = 0;
    if (query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
      buffer.resize(buffer.size() * 2);  // the table grew past the buffer
      continue;
    }
    const ULONG entries = *reinterpret_cast<ULONG *>(buffer.data());
    const auto *entry =
        reinterpret_cast<const SystemHandleEntry *>(buffer.data() + sizeof(ULONG_PTR));
    int n = 0;
    for (ULONG i = 0; i < entries; ++i)
      if (entry[i].processId == pid) ++n;
    return n;
  }
  return -1;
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

}  // namespace lq73test
