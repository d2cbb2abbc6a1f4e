/*
 * Measures the running process: its threads, handles, memory and CPU time. Most figures come from
 * Windows calls; under Wine the finer per-task times come from the Linux /proc tree, reached
 * through drive Z:. All /proc readings depend on the Unix pid, which is found once by matching
 * program name and thread count. Without a pid, the task list is empty and task times report
 * false. Elapsed time comes from the performance counter.
 */
#include "process_probe.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "open_handles.h"

namespace uvclq73::bench {
namespace {

// Makes a single read of at most 511 bytes, so it suits only short entries such as comm and
// schedstat. The caller's text changes only on success.
bool readSmallFile(const wchar_t *path, std::string &text) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buffer[512];
  DWORD got = 0;
  BOOL ok = ReadFile(f, buffer, sizeof buffer - 1, &got, nullptr);
  CloseHandle(f);
  if (!ok) return false;
  text.assign(buffer, got);
  return true;
}

// Numeric entries of a /proc folder, sorted.
std::vector<unsigned> numericEntries(const wchar_t *pattern) {
  std::vector<unsigned> ids;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return ids;
  do {
    wchar_t *end = nullptr;
    unsigned long id = wcstoul(found.cFileName, &end, 10);
    // Keeps a name only if the number reaches its end: "1234" passes, while "self", ".." and
    // "12ab" do not.
    if (end != found.cFileName && *end == L'\0') ids.push_back(static_cast<unsigned>(id));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<unsigned> tasksOf(unsigned pid) {
  wchar_t pattern[64];
  swprintf(pattern, 64, L"Z:\\proc\\%u\\task\\*", pid);
  return numericEntries(pattern);
}

unsigned findUnixPid() {
  // Not /proc/self: under Wine the server opens files for its clients, so
  // that is the wineserver. The kernel names a Wine process after its
  // program (15 characters kept); of those, ours has as many tasks as we
  // have threads.
  wchar_t exe[MAX_PATH];
  DWORD len = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A length of MAX_PATH means the path was cut, and its last part would not be the program's
  // name.
  if (len == 0 || len >= MAX_PATH) return 0;
  const wchar_t *base = wcsrchr(exe, L'\\');
  std::string name;
  // Cut to match the kernel's name: lq73_bridge_bench.exe becomes "lq73_bridge_ben".
  for (const wchar_t *p = base ? base + 1 : exe; *p && name.size() < 15; ++p)
    name += static_cast<char>(*p);
  // Counted once before the scan, so a thread that starts or ends meanwhile can make our own
  // process fail the match.
  size_t threads = threadCount();
  unsigned match = 0;
  for (unsigned pid : numericEntries(L"Z:\\proc\\*")) {
    wchar_t path[64];
    swprintf(path, 64, L"Z:\\proc\\%u\\comm", pid);
    std::string comm;
    // A process may end between the listing and this read; it is passed over.
    if (!readSmallFile(path, comm)) continue;
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    if (comm != name || tasksOf(pid).size() != threads) continue;
    if (match) return 0;  // two candidates: cannot tell which
    match = pid;
  }
  return match;
}

}  // namespace

std::vector<DWORD> threadIds() {
  std::vector<DWORD> ids;
  // The snapshot covers the threads of the whole system, so the loop has to filter by owner.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry = {};
  // Thread32First fails if the size is not set beforehand.
  entry.dwSize = sizeof entry;
  if (Thread32First(snap, &entry)) {
    do {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
      entry.dwSize = sizeof entry;
    } while (Thread32Next(snap, &entry));
  }
  CloseHandle(snap);
  // added() uses set_difference, which needs both lists sorted.
  std::sort(ids.begin(), ids.end());
  return ids;
}

size_t threadCount() { return threadIds().size(); }

HandleCount handleCount() {
  HandleCount result;
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
    result.count = count;
    result.source = "GetProcessHandleCount";
    return result;
  }
  result.count = static_cast<DWORD>(handleValues().size());
  result.source = "system handle table";
  return result;
}

Memory memory() {
  Memory m;
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                           sizeof counters)) {
    m.workingSet = counters.WorkingSetSize;
    m.commit = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
  }
  return m;
}

unsigned unixPid() {
  // The search runs on the first call only and its answer is kept, even a 0. Make that first call
  // while the number of threads is steady.
  static const unsigned pid = findUnixPid();
  return pid;
}

std::vector<unsigned> unixTasks() {
  unsigned pid = unixPid();
  return pid ? tasksOf(pid) : std::vector<unsigned>();
}

bool unixTaskCpuNs(unsigned task, uint64_t &ns) {
  unsigned pid = unixPid();
  if (!pid) return false;
  wchar_t path[80];
  swprintf(path, 80, L"Z:\\proc\\%u\\task\\%u\\schedstat", pid, task);
  std::string text;
  if (!readSmallFile(path, text)) return false;
  // First field: nanoseconds the task has run on a CPU.
  char *end = nullptr;
  // Parsing stops at the first space, so "5000 70 3" gives 5000. Text without a leading number
  // returns false and leaves ns alone.
  unsigned long long value = strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  ns = value;
  return true;
}

bool threadCpu100ns(HANDLE thread, uint64_t &cpu) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return false;
  // Joins the two 32-bit halves before adding, so that carries are kept: high 1 and low 5 make
  // 4294967301.
  auto value = [](FILETIME f) {
    return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  cpu = value(kernel) + value(user);
  return true;
}

std::string wineVersion() {
  using WineVersionFn = const char *(__cdecl *)();
  // Only Wine's ntdll exports this name, so on Windows the pointer is null and the result empty.
  auto fn = reinterpret_cast<WineVersionFn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  return fn ? std::string(fn()) : std::string();
}

int64_t qpcNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double qpcSeconds(int64_t from, int64_t to) {
  // The frequency does not change while the system runs, so one query is enough.
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  // Subtracting as integers keeps short intervals exact however large the counter is. At
  // 10,000,000 ticks a second, 3,000 ticks are 0.0003 s.
  return static_cast<double>(to - from) / frequency;
}

double nowSeconds() { return qpcSeconds(0, qpcNow()); }

}  // namespace uvclq73::bench
