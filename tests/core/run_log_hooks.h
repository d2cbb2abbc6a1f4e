// RunLogHooks: stands between the loaded UvcLq73.dll and the file calls its
// run log makes on one thread (the writer's), to count what refuses a record
// and the pauses it makes, to let a holder go at a chosen refusal, and to
// let another writer in at a chosen moment – so that the races and bounds a
// test pins are forced by the calls themselves, not by timing.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "import_hook.h"

namespace uvclq73::test {

class RunLogHooks {
 public:
  // Hooks the library's imports; installed() says whether all took.
  explicit RunLogHooks(HMODULE library);
  ~RunLogHooks();
  RunLogHooks(const RunLogHooks &) = delete;
  RunLogHooks &operator=(const RunLogHooks &) = delete;
  bool installed() const;

  // Only calls on this thread are watched; the others pass straight through.
  void watchThread(DWORD threadId) { writer_ = threadId; }
  // Called once, on the writer's thread, right after its n-th refused call
  // (a sharing or lock violation of CreateFileW, LockFileEx or WriteFile).
  void atRefusal(int n, std::function<void()> action) {
    letGoAt_ = n;
    letGo_ = std::move(action);
  }
  // Called once, on the writer's thread, after its first GetFileSizeEx has
  // answered (another writer coming in between the size check and what the
  // record does with it).
  void afterFirstSizeQuery(std::function<void()> action) { afterSize_ = std::move(action); }
  // Called once, on the writer's thread, just before its first WriteFile.
  void beforeFirstWrite(std::function<void()> action) { beforeWrite_ = std::move(action); }

  int refusals() const { return refusals_; }
  // The library's calls of CreateFileW (refused or not), and its pauses.
  int opens() const { return opens_; }
  const std::vector<DWORD> &pauses() const { return pauses_; }
  // The time limits of the waits the writer made (WaitForSingleObject).
  const std::vector<DWORD> &waitLimits() const { return waitLimits_; }

 private:
  static HANDLE WINAPI createFileHook(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                      HANDLE);
  static BOOL WINAPI lockFileExHook(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED);
  static BOOL WINAPI writeFileHook(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  static BOOL WINAPI getFileSizeExHook(HANDLE, PLARGE_INTEGER);
  static VOID WINAPI sleepHook(DWORD);
  static DWORD WINAPI waitHook(HANDLE, DWORD);
  bool watched() const { return GetCurrentThreadId() == writer_; }
  // After a failed call: counts a refusal, lets the holder go at its turn,
  // and keeps the call's last error.
  void failed();

  static RunLogHooks *current;
  DWORD writer_ = 0;
  int letGoAt_ = 0;
  int refusals_ = 0;
  int opens_ = 0;
  std::function<void()> letGo_, afterSize_, beforeWrite_;
  std::vector<DWORD> pauses_, waitLimits_;
  std::unique_ptr<ImportHook> createFile_, lockFileEx_, writeFile_, getFileSizeEx_, sleep_, wait_;
};

}  // namespace uvclq73::test
