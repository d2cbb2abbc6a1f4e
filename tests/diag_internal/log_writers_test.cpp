// Many writers of one run log at once – threads of this program, other
// processes, and a viewer that keeps the file open – lose no record and
// never interleave two, also after a writer died within its record. The
// library's writer is linked into this program; the other processes are
// copies of it started on the same log folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "diag/diagnostics.h"
#include "diag/run_log_format.h"
#include "import_hook.h"
#include "run_log.h"
#include "test_paths.h"

using namespace uvclq73::test;

namespace {

constexpr int kRecordsEach = 150;
constexpr int kThreads = 4;
constexpr int kProcesses = 3;
// Names the barrier of one run: the children wait for it to start writing.
constexpr wchar_t kBarrierVar[] = L"LQ73_LOG_WRITERS_BARRIER";
constexpr wchar_t kWriterVar[] = L"LQ73_LOG_WRITER";
// Set for the child that dies within its record.
constexpr wchar_t kDyingVar[] = L"LQ73_LOG_WRITER_DIES";
// Its exit code, given only where it dies: holding the writers' queue.
constexpr UINT kDiedHoldingTheQueue = 0x4C51;

std::wstring envOf(const wchar_t *name) {
  wchar_t value[128];
  DWORD n = GetEnvironmentVariableW(name, value, 128);
  return n > 0 && n < 128 ? std::wstring(value, n) : std::wstring();
}

void writeRecords(const std::wstring &writer, int count = kRecordsEach) {
  for (int i = 0; i < count; ++i) uvclq73::lib::WriteRunLog(L"%ls record %d", writer.c_str(), i);
}

// The writer's try of the writers' turn, which it makes with the queue in
// hand: the process ends there, as one killed within its record would.
BOOL WINAPI dieHoldingTheQueue(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  TerminateProcess(GetCurrentProcess(), kDiedHoldingTheQueue);
  ExitProcess(kDiedHoldingTheQueue);
}

// The first writer after a death, on the test's thread: it opens the
// writers' queue as a writer does, and while it has it open the writer that
// holds it dies (whileOpen), so that it finds the queue abandoned. At its
// try of the writers' turn, the queue taken over, it is held until a writer
// of another thread has opened the queue too: that one then waits behind it.
struct Takeover {
  static inline DWORD first = 0;
  static inline std::function<void()> whileOpen;
  static inline HANDLE go = nullptr, another = nullptr;
  static inline decltype(&LockFileEx) turn = nullptr;
  static inline decltype(&CreateMutexW) queue = nullptr;
  static inline bool opened = false, held = false, came = false;

  static HANDLE WINAPI createMutexW(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name) {
    HANDLE mutex = queue(security, owned, name);
    constexpr size_t kPrefix = sizeof(uvclq73::lib::kWritersQueuePrefix) / sizeof(wchar_t) - 1;
    if (mutex == nullptr || name == nullptr ||
        wcsncmp(name, uvclq73::lib::kWritersQueuePrefix, kPrefix) != 0)
      return mutex;
    if (GetCurrentThreadId() != first) {
      SetEvent(another);
    } else if (!opened) {
      opened = true;
      whileOpen();
    }
    return mutex;
  }
  static BOOL WINAPI lockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                                LPOVERLAPPED range) {
    if (GetCurrentThreadId() == first && !held) {
      held = true;
      SetEvent(go);
      came = WaitForSingleObject(another, 20000) == WAIT_OBJECT_0;
    }
    return turn(file, flags, reserved, low, high, range);
  }
};

// How many of writer's count records the log holds once each, and how many
// it holds more than once.
struct Tally {
  int kept = 0, doubled = 0;
};
Tally tally(const std::map<std::wstring, int> &seen, const std::wstring &writer, int count) {
  Tally t;
  for (int i = 0; i < count; ++i) {
    auto it = seen.find(writer + L" record " + std::to_wstring(i));
    if (it != seen.end()) ++(it->second == 1 ? t.kept : t.doubled);
  }
  return t;
}

struct ViewerCase {
  const char *name;
  bool locksWhatItReads;  // a shared lock over the bytes it reads, while it reads them
};

// A viewer of the log: keeps it open, sharing it as viewers do, and reads
// all of it again and again until told to stop.
class Viewer {
 public:
  Viewer(const std::wstring &path, bool locks) : locks_(locks) {
    file_ = CreateFileW(path.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~Viewer() {
    if (thread_.joinable()) stopAndJoin();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (stop_ != nullptr) CloseHandle(stop_);
  }
  Viewer(const Viewer &) = delete;
  Viewer &operator=(const Viewer &) = delete;
  bool ok() const { return file_ != INVALID_HANDLE_VALUE && stop_ != nullptr; }
  void start() {
    thread_ = std::thread([this] {
      while (WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT) readAll();
    });
  }
  void stopAndJoin() {
    SetEvent(stop_);
    thread_.join();
  }

 private:
  void readAll() {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0) return;
    const auto bytes = static_cast<DWORD>(size.QuadPart);
    OVERLAPPED whole = {};
    if (locks_ && !LockFileEx(file_, LOCKFILE_FAIL_IMMEDIATELY, 0, bytes, 0, &whole)) return;
    std::vector<char> buffer(bytes);
    OVERLAPPED from = {};
    DWORD got = 0;
    ReadFile(file_, buffer.data(), bytes, &got, &from);
    if (locks_) UnlockFileEx(file_, 0, bytes, 0, &whole);
  }
  bool locks_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;
  std::thread thread_;
};

std::ostream &operator<<(std::ostream &os, const ViewerCase &c) { return os << c.name; }

class LogWriters : public ::testing::TestWithParam<ViewerCase> {};

}  // namespace

// The parts child processes play; each is skipped when run on its own.
TEST(LogWriterChild, DiesHoldingTheQueue) {
  if (envOf(kDyingVar).empty())
    GTEST_SKIP() << "runs as a child of AfterAWriterDiedHoldingTheQueue";
  ASSERT_NE(GetCurrentDirectoryW(uvclq73::lib::kPathUnits, uvclq73::lib::szLogDir), 0u);
  uvclq73::test::ImportHook turn(GetModuleHandleW(nullptr), "KERNEL32.dll", "LockFileEx",
                                 reinterpret_cast<void *>(&dieHoldingTheQueue));
  ASSERT_TRUE(turn.installed());
  uvclq73::lib::WriteRunLog(L"dying writer's record");
  ADD_FAILURE() << "the record never tried the writers' turn";
}

TEST(LogWriterChild, WritesItsRecords) {
  const std::wstring writer = envOf(kWriterVar), barrier = envOf(kBarrierVar);
  if (writer.empty() || barrier.empty()) GTEST_SKIP() << "runs as a child of ManyWriters";
  ASSERT_NE(GetCurrentDirectoryW(uvclq73::lib::kPathUnits, uvclq73::lib::szLogDir), 0u);
  HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (barrier + L"-ready").c_str());
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, (barrier + L"-go").c_str());
  ASSERT_TRUE(ready && go);
  ReleaseSemaphore(ready, 1, nullptr);
  ASSERT_EQ(WaitForSingleObject(go, 60000), WAIT_OBJECT_0);
  writeRecords(writer);
  CloseHandle(ready);
  CloseHandle(go);
}

// A writer that died holding the writers' queue, while another writer had
// it open, leaves it abandoned: that writer takes it over and lets it go
// again after its record, so that the writers that came to the queue
// meanwhile, and every one after them, still get their records in. The
// writer that took it over lives on, as a host's thread would.
TEST(LogWriterQueue, AfterAWriterDiedHoldingTheQueueEveryWriterGetsItsRecordsIn) {
  constexpr int kLaterThreads = 3, kRecordsLater = 20;
  const std::wstring dir = makeTempDir(L"lq73dead");
  ASSERT_FALSE(dir.empty());
  ASSERT_LT(dir.size(), size_t{uvclq73::lib::kPathUnits});
  wchar_t self[MAX_PATH * 4];
  const DWORD selfLen = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  ChildRun dead;
  Takeover::whileOpen = [&] {
    SetEnvironmentVariableW(kDyingVar, L"1");
    dead = runChild(std::wstring(self, selfLen),
                    L"--gtest_filter=LogWriterChild.DiesHoldingTheQueue", dir, 60000);
    SetEnvironmentVariableW(kDyingVar, nullptr);
  };
  Takeover::first = GetCurrentThreadId();
  Takeover::go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Takeover::another = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(Takeover::go && Takeover::another);

  wcscpy(uvclq73::lib::szLogDir, dir.c_str());
  {
    uvclq73::test::ImportHook queue(GetModuleHandleW(nullptr), "KERNEL32.dll", "CreateMutexW",
                                    reinterpret_cast<void *>(&Takeover::createMutexW));
    uvclq73::test::ImportHook turn(GetModuleHandleW(nullptr), "KERNEL32.dll", "LockFileEx",
                                   reinterpret_cast<void *>(&Takeover::lockFileEx));
    ASSERT_TRUE(queue.installed() && turn.installed());
    Takeover::queue = queue.originalAs<decltype(&CreateMutexW)>();
    Takeover::turn = turn.originalAs<decltype(&LockFileEx)>();
    std::vector<std::thread> later;
    later.reserve(kLaterThreads);
    for (int t = 0; t < kLaterThreads; ++t)
      later.emplace_back([t] {
        WaitForSingleObject(Takeover::go, INFINITE);
        writeRecords(L"later " + std::to_wstring(t), kRecordsLater);
      });
    uvclq73::lib::WriteRunLog(L"first after the death");
    SetEvent(Takeover::go);  // should the first writer never have come to the turn
    for (std::thread &t : later) t.join();
  }
  uvclq73::lib::WriteRunLog(L"last");
  uvclq73::lib::szLogDir[0] = L'\0';
  CloseHandle(Takeover::go);
  CloseHandle(Takeover::another);
  ASSERT_TRUE(Takeover::opened) << "the first writer never opened the queue";
  ASSERT_EQ(dead.exitCode, kDiedHoldingTheQueue) << "the child did not die holding the queue\n"
                                                 << dead.output;
  EXPECT_TRUE(Takeover::held) << "the first writer after the death never came to the turn";
  EXPECT_TRUE(Takeover::came) << "no other writer came to the queue";

  RunLog log = RunLog::fromFile(joinPath(dir, RunLog::kName));
  EXPECT_TRUE(log.hasBom());
  std::map<std::wstring, int> seen;
  for (const std::wstring &m : log.messages()) ++seen[m];
  EXPECT_EQ(seen.count(L"dying writer's record"), 0u) << "a record of the writer that died";
  EXPECT_EQ(seen[L"first after the death"], 1) << "the queue was not taken over";
  for (int t = 0; t < kLaterThreads; ++t) {
    const Tally got = tally(seen, L"later " + std::to_wstring(t), kRecordsLater);
    EXPECT_EQ(got.kept, kRecordsLater) << "thread " << t << " lost records: the queue was kept";
    EXPECT_EQ(got.doubled, 0) << "thread " << t;
  }
  EXPECT_EQ(seen[L"last"], 1);
  removeTree(dir);
}

TEST_P(LogWriters, ThreadsProcessesAndAViewerLoseNothing) {
  const std::wstring dir = makeTempDir(L"lq73writers");
  ASSERT_FALSE(dir.empty());
  ASSERT_LT(dir.size(), size_t{uvclq73::lib::kPathUnits});
  wcscpy(uvclq73::lib::szLogDir, dir.c_str());
  const std::wstring path = joinPath(dir, RunLog::kName);
  // A viewer holds the (new, empty) file for the whole run and reads it
  // while the writers write.
  Viewer viewer(path, GetParam().locksWhatItReads);
  ASSERT_TRUE(viewer.ok());

  const std::wstring barrier = L"Local\\lq73-writers-" + std::to_wstring(GetCurrentProcessId());
  HANDLE ready = CreateSemaphoreW(nullptr, 0, kProcesses, (barrier + L"-ready").c_str());
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, (barrier + L"-go").c_str());
  ASSERT_TRUE(ready && go);

  wchar_t self[MAX_PATH * 4];
  const DWORD selfLen = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::vector<ChildRun> runs(kProcesses);
  std::vector<std::thread> children, threads;
  SetEnvironmentVariableW(kBarrierVar, barrier.c_str());
  for (int p = 0; p < kProcesses; ++p) {
    SetEnvironmentVariableW(kWriterVar, (L"process " + std::to_wstring(p)).c_str());
    children.emplace_back([&, p] {
      runs[static_cast<size_t>(p)] =
          runChild(std::wstring(self, selfLen), L"--gtest_filter=LogWriterChild.*", dir, 90000);
    });
    // Each child signals once it runs, which also tells that it has taken
    // its environment, so the next one can be given its own name.
    ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0) << "child " << p << " never came";
  }
  SetEnvironmentVariableW(kWriterVar, nullptr);
  SetEnvironmentVariableW(kBarrierVar, nullptr);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&go, t] {
      WaitForSingleObject(go, INFINITE);
      writeRecords(L"thread " + std::to_wstring(t));
    });
  viewer.start();
  SetEvent(go);
  for (std::thread &t : threads) t.join();
  for (std::thread &c : children) c.join();
  viewer.stopAndJoin();
  CloseHandle(ready);
  CloseHandle(go);
  for (const ChildRun &r : runs) EXPECT_EQ(r.exitCode, 0u) << r.output;

  // A strict parse: a torn or interleaved record fails it.
  RunLog log = RunLog::fromFile(path);
  EXPECT_TRUE(log.hasBom());
  std::map<std::wstring, int> seen;
  for (const std::wstring &m : log.messages()) ++seen[m];
  int lost = 0, doubled = 0;
  auto expect = [&](const std::wstring &writer) {
    const Tally got = tally(seen, writer, kRecordsEach);
    lost += kRecordsEach - got.kept - got.doubled;
    doubled += got.doubled;
  };
  for (int t = 0; t < kThreads; ++t) expect(L"thread " + std::to_wstring(t));
  for (int p = 0; p < kProcesses; ++p) expect(L"process " + std::to_wstring(p));
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(seen.size(), size_t{(kThreads + kProcesses) * kRecordsEach});
  RecordProperty("records_lost", lost);
  uvclq73::lib::szLogDir[0] = L'\0';
  removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Viewer, LogWriters,
                         ::testing::Values(ViewerCase{"Reading", false},
                                           ViewerCase{"LockingWhatItReads", true}),
                         [](const ::testing::TestParamInfo<ViewerCase> &i) {
                           return std::string(i.param.name);
                         });
