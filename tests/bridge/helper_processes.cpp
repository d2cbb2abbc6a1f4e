#include "helper_processes.h"

#include "bridged.h"
#include "camsim_control.h"
#include "test_paths.h"

namespace lq73test {

std::vector<DWORD> helpersOf(DWORD parent) { return helperProcessesOf(parent); }

DWORD onlyHelper() {
  std::vector<DWORD> helpers = helpersOf();
  return helpers.size() == 1 ? helpers[0] : 0;
}

bool killProcess(DWORD pid, DWORD timeoutMs) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  bool gone =
      TerminateProcess(process, 0xDEAD) && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

bool killHelper(DWORD pid) {
  bool gone = killProcess(pid);
  camsim::forgetEndedHelper();
  return gone;
}

bool waitGone(DWORD pid, DWORD timeoutMs) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  bool gone = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

std::wstring bridgeFolder(bool withHelper, bool withLibrary) {
  std::wstring dir = makeTempDir(L"lq73b");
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

}  // namespace lq73test
