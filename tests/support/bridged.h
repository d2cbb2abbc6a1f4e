// What a test needs to say the same thing of a 32-bit test process, where
// the library runs in the process, and of a 64-bit one, where the library's
// 32-bit helper process makes the calls.
#pragma once

#include <windows.h>

#include <vector>

namespace uvclq73::test {

// True in a 64-bit test process.
constexpr bool kBridged = sizeof(void *) == 8;

// The running UvcLq73Host32.exe processes started by process parent.
std::vector<DWORD> helperProcessesOf(DWORD parent = GetCurrentProcessId());

// Thread tid made the camera call the test is making on this thread: this
// thread itself, or across the bridge a thread of this process's helper.
// (A box of the call is on this thread either way: the host shows it.)
bool onCallingThread(DWORD tid);

}  // namespace uvclq73::test
