// What the bench and the soak read of their own process: threads, handles,
// memory, and a precise CPU clock per thread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace uvclq73::bench {

// Ids of this process's threads (Toolhelp snapshot), sorted.
std::vector<DWORD> threadIds();
size_t threadCount();
// Ids in `after` that are not in `before` (both sorted).
template <class T>
std::vector<T> added(const std::vector<T> &before, const std::vector<T> &after) {
  std::vector<T> out;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(out));
  return out;
}

struct HandleCount {
  DWORD count = 0;
  const char *source = "";  // which query gave it
};
// GetProcessHandleCount; Wine 8 answers 0 there, so then the system handle
// table is counted instead.
HandleCount handleCount();

struct Memory {
  uint64_t workingSet = 0;
  uint64_t commit = 0;  // PrivateUsage, or PagefileUsage where that is 0 (Wine)
};
Memory memory();

// Unix side of Wine: the tasks (kernel threads) of this process and the CPU
// time of one of them in nanoseconds, from /proc. Empty / false where there
// is no /proc (real Windows) or this process cannot be told apart there.
std::vector<unsigned> unixTasks();
bool unixTaskCpuNs(unsigned task, uint64_t &ns);
// This process's Unix pid, 0 when not found.
unsigned unixPid();

// GetThreadTimes of a thread, kernel plus user, in 100 ns units.
bool threadCpu100ns(HANDLE thread, uint64_t &cpu);

// Name of the Wine build, or empty on Windows.
std::string wineVersion();

// Seconds since an arbitrary start (QueryPerformanceCounter).
double nowSeconds();
int64_t qpcNow();
double qpcSeconds(int64_t from, int64_t to);

}  // namespace uvclq73::bench
