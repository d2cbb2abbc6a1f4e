/*
 * Finds, ends and inspects processes and threads from outside for the bridge tests, and builds the
 * folders they load the library from. Processes and threads are named by id; a function that needs
 * a handle opens it and closes it again before returning, so none is left to disturb handleCount.
 * Failures come back as false, 0 or something empty, and it is up to the calling test to check
 * them.
 */
#include "helper_processes.h"

#include <tlhelp32.h>

#include <cstdint>

#include "bridged.h"
#include "camsim_control.h"
#include "test_paths.h"

namespace uvclq73::test {

std::vector<DWORD> helpersOf(DWORD parent) { return helperProcessesOf(parent); }

// 0 stands for no helper as well as for several, so a test that gets an id also knows that it is
// the only one.
DWORD onlyHelper() {
  std::vector<DWORD> helpers = helpersOf();
  return helpers.size() == 1 ? helpers[0] : 0;
}

bool killProcess(DWORD pid, DWORD timeoutMs) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  // TerminateProcess returns before the process has ended, hence the wait, which is what
  // SYNCHRONIZE was asked for.
  bool gone =
      TerminateProcess(process, 0xDEAD) && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

bool killHelper(DWORD pid) {
  bool gone = killProcess(pid);
  // Told to the simulator after the wait for the end, and also when the kill failed.
  uvclq73::sim::forgetEndedHelper();
  return gone;
}

bool waitGone(DWORD pid, DWORD timeoutMs) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A process that cannot be opened counts as gone, whereas killProcess reports the same case as a
  // failure. With a timeout of 0 the wait below merely checks.
  if (process == nullptr) return true;
  bool gone = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

// Gives the folder that holds the 64-bit library, or an empty string on failure. With a name, that
// is a subfolder of the temporary one. withLibrary has no effect unless withHelper is set.
std::wstring bridgeFolder(bool withHelper, bool withLibrary, const wchar_t *name) {
  std::wstring dir = makeTempDir(L"lq73b");
  if (!dir.empty() && name != nullptr) {
    dir = joinPath(dir, name);
    if (!CreateDirectoryW(dir.c_str(), nullptr)) return std::wstring();
  }
  if (dir.empty() || !copyFile(exeDir() + L"UvcLq73.dll", joinPath(dir, L"UvcLq73.dll")))
    return std::wstring();
  if (!withHelper) return dir;
  std::wstring x86 = joinPath(dir, L"x86");
  CreateDirectoryW(x86.c_str(), nullptr);
  std::wstring from = exeDir() + L"x86\\";
  if (!copyFile(from + L"UvcLq73Host32.exe", joinPath(x86, L"UvcLq73Host32.exe")))
    return std::wstring();
  if (withLibrary && (!copyFile(from + L"UvcLq73.dll", joinPath(x86, L"UvcLq73.dll")) ||
                      !copyFile(from + L"cam_interface.dll", joinPath(x86, L"cam_interface.dll"))))
    return std::wstring();
  return dir;
}

std::vector<DWORD> threadsOf(DWORD pid) {
  std::vector<DWORD> found;
  // A thread snapshot covers the whole system whatever id is passed, so the loop has to pick out
  // the threads of pid.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  THREADENTRY32 entry = {};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == pid) found.push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  return found;
}

// Takes the thread created first as the main one, since neither ids nor the snapshot's order tell
// the age. 0 when no thread could be read.
DWORD mainThreadOf(DWORD pid) {
  DWORD first = 0;
  ULONGLONG firstCreated = ~0ull;
  for (DWORD tid : threadsOf(pid)) {
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
    if (thread == nullptr) continue;
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
      // Joins the two halves into one number that can be compared: high 1 and low 5 give
      // 4294967301.
      const ULONGLONG at = (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
      if (at < firstCreated) {
        firstCreated = at;
        first = tid;
      }
    }
    CloseHandle(thread);
  }
  return first;
}

bool suspendThread(DWORD tid) {
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid);
  if (thread == nullptr) return false;
  // The result is the earlier suspend count, so 0 is a success and only -1 a failure. The thread
  // stays suspended after its handle is closed.
  bool suspended = SuspendThread(thread) != static_cast<DWORD>(-1);
  CloseHandle(thread);
  return suspended;
}

int handleCount() {
  // GetProcessHandleCount is not answered under Wine; a value that names an
  // open handle has handle information, any other value has none.
  int count = 0;
  // Handle values are multiples of 4, so this tries the 16383 values from 4 to 65532; a handle
  // above that is not counted.
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

}  // namespace uvclq73::test
