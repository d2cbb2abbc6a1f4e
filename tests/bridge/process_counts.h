// What a process holds, counted from outside: its threads and its handles.
// To see the bridge give back what a burst of calls took.
#pragma once

#include <windows.h>

#include <functional>

namespace uvclq73::test {

// Threads of process pid right now; -1 when they cannot be listed.
int threadCountOf(DWORD pid);
// Handles process pid holds right now; -1 when they cannot be counted.
int handlesOf(DWORD pid);
// Asks `count` again until it gives at most `most` or timeoutMs have passed;
// returns the last answer. For what another process gives back after the
// host let go of it (a helper thread ends after its channel closed).
int settlesAtMost(const std::function<int()> &count, int most, DWORD timeoutMs = 20000);

}  // namespace uvclq73::test
