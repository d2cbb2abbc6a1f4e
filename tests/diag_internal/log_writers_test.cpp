// Many writers of one run log at once – threads of this program, other
// processes, and a viewer that keeps the file open – lose no record and
// never interleave two. The library's writer is linked into this program;
// the other processes are copies of it started on the same log folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "diag/diagnostics.h"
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

std::wstring envOf(const wchar_t *name) {
  wchar_t value[128];
  DWORD n = GetEnvironmentVariableW(name, value, 128);
  return n > 0 && n < 128 ? std::wstring(value, n) : std::wstring();
}

void writeRecords(const std::wstring &writer) {
  for (int i = 0; i < kRecordsEach; ++i)
    uvclq73::lib::WriteRunLog(L"%ls record %d", writer.c_str(), i);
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

// The part a child process plays; skipped when run on its own.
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
    for (int i = 0; i < kRecordsEach; ++i) {
      auto it = seen.find(writer + L" record " + std::to_wstring(i));
      if (it == seen.end())
        ++lost;
      else if (it->second != 1)
        ++doubled;
    }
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
