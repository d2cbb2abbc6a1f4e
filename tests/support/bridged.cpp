#include "bridged.h"

#include <tlhelp32.h>

namespace uvclq73::test {

std::vector<DWORD> helperProcessesOf(DWORD parent) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"UvcLq73Host32.exe") == 0)
      found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

bool onCallingThread(DWORD tid) {
  if (!kBridged) return tid == GetCurrentThreadId();
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
  if (thread == nullptr) return false;
  DWORD pid = GetProcessIdOfThread(thread);
  CloseHandle(thread);
  for (DWORD helper : helperProcessesOf())
    if (helper == pid) return true;
  return false;
}

}  // namespace uvclq73::test
