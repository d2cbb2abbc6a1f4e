#include "host32/poller_handover.h"

#include <tlhelp32.h>

#include <cstring>

namespace uvclq73::bridge::host32 {
namespace {

// Null when the host refused it: no poller is handed over then.
HANDLE gHost;

using QueryThread = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
constexpr int kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress

QueryThread queryThread() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryInformationThread") : nullptr;
  QueryThread query = nullptr;
  if (found != nullptr) std::memcpy(&query, &found, sizeof query);
  return query;
}

// Threads of this process that started in the 32-bit UvcLq73.dll: the
// poller, and just after a close, an open and a new start the old one that
// has still to end. Up to `room` handles (SYNCHRONIZE) go to threads[].
int openPollerThreads(HANDLE *threads, int room) {
  HMODULE library = GetModuleHandleW(L"UvcLq73.dll");
  const QueryThread query = queryThread();
  if (library == nullptr || query == nullptr) return 0;
  const auto *base = reinterpret_cast<const BYTE *>(library);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
  const uintptr_t end = begin + nt->OptionalHeader.SizeOfImage;

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more && found < room;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != self) continue;
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    void *start = nullptr;
    const bool poller = query(thread, kThreadStartAddress, &start, sizeof start, nullptr) >= 0 &&
                        reinterpret_cast<uintptr_t>(start) >= begin &&
                        reinterpret_cast<uintptr_t>(start) < end;
    // One that has ended already is not named again.
    if (poller && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
      threads[found++] = thread;
    else
      CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

void noteHost(DWORD hostPid) { gHost = OpenProcess(PROCESS_DUP_HANDLE, FALSE, hostPid); }

uvclq73::bridge::Reply handOverPollerThreads() {
  uvclq73::bridge::Reply reply = {uvclq73::bridge::kOk, 0, {0, 0}};
  if (gHost == nullptr) return reply;
  HANDLE threads[2];
  const int found = openPollerThreads(threads, 2);
  for (int i = 0; i < found; ++i) {
    // The host's handle keeps the thread (and so its id) until the host is
    // done waiting; ours goes with the move.
    HANDLE theirs = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), threads[i], gHost, &theirs, SYNCHRONIZE, FALSE,
                        DUPLICATE_CLOSE_SOURCE))
      reply.out[reply.result++] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirs));
  }
  return reply;
}

}  // namespace uvclq73::bridge::host32
