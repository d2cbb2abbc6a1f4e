// The 32-bit helper processes of a 64-bit test: found by name among the
// children of a process, ended from outside, waited for.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "library_test.h"

namespace uvclq73::test {

// Ids of the running UvcLq73Host32.exe processes started by process parent.
std::vector<DWORD> helpersOf(DWORD parent = GetCurrentProcessId());
// The one helper of this process, 0 when there is none or more than one.
DWORD onlyHelper();
// TerminateProcess from outside, as a crash would end it; waits until gone.
bool killProcess(DWORD pid, DWORD timeoutMs = 10000);
// Ends this process's helper pid from outside, as a crash would, and tells
// the simulated camera that the helper's calls and load never finished.
bool killHelper(DWORD pid);
// Waits until process pid has ended (true when it is gone).
bool waitGone(DWORD pid, DWORD timeoutMs);
// <folder>\UvcLq73.dll (64-bit) and, when withHelper, <folder>\x86\ with the
// helper; the 32-bit library too when withLibrary. A fresh temporary folder,
// or a folder named `name` in one (its parent is for removeTree then).
std::wstring bridgeFolder(bool withHelper, bool withLibrary, const wchar_t *name = nullptr);
// The threads of process pid, in the order the system lists them.
std::vector<DWORD> threadsOf(DWORD pid);
// The first thread process pid had (the earliest created of its threads).
DWORD mainThreadOf(DWORD pid);
// Suspends thread tid of another process; false when it could not.
bool suspendThread(DWORD tid);
// Handles open in this process right now, counted by probing their values.
int handleCount();

// The bridge's own tests start the helper when they mean to.
class BridgeTest : public LibraryTest {
 protected:
  bool startHelperAtLoad() override { return false; }
};

}  // namespace uvclq73::test
