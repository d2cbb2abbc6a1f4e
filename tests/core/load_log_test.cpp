// Load-time records and the run log's format, size limit and failure modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <functional>

#include "expected.h"
#include "library_test.h"
#include "run_log_hooks.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

std::vector<std::wstring> expectedLoadRecords() {
  if (testPrefix() == "win32") return {L"This system is X86"};
  if (testPrefix() == "win64") return {L"This system is X64", L"Application is running on Wow64"};
  return {};
}

bool writeFileOf(const std::wstring &path, size_t bytes, uint8_t fill) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> data(bytes, fill);
  DWORD done = 0;
  bool ok = WriteFile(f, data.data(), static_cast<DWORD>(bytes), &done, nullptr) && done == bytes;
  CloseHandle(f);
  return ok;
}

// One retry record and nothing else: an open whose first attempt fails.
void writeOneRecord(Lq73Library &lib) {
  uvclq73::sim::failNextOpens(1);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(lib.CloseDevice(), 1);
}

class LoadLog : public LibraryTest {};

DWORD WINAPI doNothing(LPVOID) { return 0; }
class Platform : public LibraryTest {};

}  // namespace

TEST_F(Platform, LoadWritesThePlatformReport) {
  ASSERT_FALSE(testPrefix().empty()) << "LQ73_PREFIX (win32 or win64) is not set";
  EXPECT_THAT(log().messages(), ElementsAreArray(expectedLoadRecords()));
}

// Only process attach does anything: threads starting and ending in the
// process (attach and detach) write no platform report again.
TEST_F(LoadLog, ThreadAttachAndDetachWriteNothing) {
  const std::vector<std::wstring> atLoad = log().messages();
  ASSERT_THAT(atLoad, ElementsAreArray(expectedLoadRecords()));
  for (int i = 0; i < 3; ++i) {
    HANDLE t = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  EXPECT_THAT(log().messages(), ElementsAreArray(atLoad));
}

TEST_F(LoadLog, RecordsAreExactlyFormatted) {
  DeleteFileW(log().path().c_str());
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  reload();
  writeOneRecord(lib);
  GetLocalTime(&after);

  RunLog file = log();
  std::vector<LogRecord> records = file.records();
  ASSERT_FALSE(records.empty());
  // Rebuild the file from what it claims and compare byte for byte.
  std::wstring text;
  for (const LogRecord &r : records) {
    EXPECT_GE(secondsOf(r), secondsOf(before));
    EXPECT_LE(secondsOf(r), secondsOf(after));
    wchar_t ts[64];
    swprintf(ts, 64, L"%04d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d", r.year, r.month, r.day,
             r.hour, r.minute, r.second);
    text += ts + std::wstring(L"\r\n\u3013\u3013\u3013\u3013") + r.message + L"\r\n\r\n";
  }
  std::vector<uint8_t> expected = {0xFF, 0xFE};
  for (wchar_t c : text) {
    expected.push_back(static_cast<uint8_t>(c & 0xFF));
    expected.push_back(static_cast<uint8_t>(c >> 8));
  }
  EXPECT_EQ(file.bytes(), expected);
  EXPECT_EQ(records.back().message, kRetry);
}

TEST_F(LoadLog, SecondLoadAppendsAndKeepsOneMark) {
  std::vector<std::wstring> first = log().messages();
  ASSERT_FALSE(first.empty());
  size_t sizeBefore = log().size();
  reload();
  RunLog after = log();
  EXPECT_TRUE(after.hasBom());
  EXPECT_GT(after.size(), sizeBefore);
  std::vector<std::wstring> twice = first;
  twice.insert(twice.end(), first.begin(), first.end());
  // A second mark inside the file would fail the strict parse.
  EXPECT_THAT(after.messages(), ElementsAreArray(twice));
}

struct SizeCase {
  uint64_t bytes;
  bool appended;  // false: the file is emptied and the record lost
};

std::ostream &operator<<(std::ostream &os, const SizeCase &c) { return os << c.bytes << " bytes"; }

class LogSize : public LibraryTest, public ::testing::WithParamInterface<SizeCase> {};

// A file of the given size: 'A' bytes, or for sizes past 4 GiB a sparse file
// with 'A' only at both ends.
bool writeFileOfSize(const std::wstring &path, uint64_t bytes) {
  if (bytes < (uint64_t{1} << 32)) return writeFileOf(path, static_cast<size_t>(bytes), 'A');
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(bytes - 1);
  bool ok = WriteFile(f, "A", 1, &done, nullptr) && SetFilePointerEx(f, at, nullptr, FILE_BEGIN) &&
            WriteFile(f, "A", 1, &done, nullptr);
  CloseHandle(f);
  return ok;
}

// The file's bytes are appended to as they are: no mark is written into a
// file that has bytes already, with a mark or without one.
TEST_P(LogSize, LimitIsTenMillionBytesOfTheWholeSize) {
  const SizeCase c = GetParam();
  const std::wstring path = log().path();
  ASSERT_TRUE(writeFileOfSize(path, c.bytes));
  writeOneRecord(lib);
  if (c.appended) {
    RunLog after = log();
    ASSERT_GT(after.size(), c.bytes);
    const std::vector<uint8_t> &b = after.bytes();
    EXPECT_EQ(b[0], 'A');
    const auto end = static_cast<size_t>(c.bytes);
    EXPECT_EQ(b[end - 1], 'A');
    // The tail is exactly one record.
    std::vector<uint8_t> tail = {0xFF, 0xFE};
    tail.insert(tail.end(), b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
    EXPECT_THAT(RunLog::fromBytes(std::move(tail), L"tail").messages(), ElementsAre(kRetry));
  } else {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 0u) << "an oversized log must be emptied, its record lost";
    writeOneRecord(lib);
    RunLog fresh = log();
    EXPECT_TRUE(fresh.hasBom());
    EXPECT_THAT(fresh.messages(), ElementsAre(kRetry));
  }
}

// 4 GiB + 2 bytes has a low word of 2: only the whole size shows it too large.
INSTANTIATE_TEST_SUITE_P(Boundary, LogSize,
                         ::testing::Values(SizeCase{10000000, true}, SizeCase{10000001, false},
                                           SizeCase{(uint64_t{1} << 32) + 2, false}));

TEST_F(LoadLog, ExistingFileWithoutMarkKeepsItsBytes) {
  const std::wstring path = log().path();
  ASSERT_TRUE(writeFileOf(path, 4, 'B'));
  writeOneRecord(lib);
  const std::vector<uint8_t> b = log().bytes();
  ASSERT_GT(b.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), std::vector<uint8_t>(4, 'B'));
  std::vector<uint8_t> tail = {0xFF, 0xFE};
  tail.insert(tail.end(), b.begin() + 4, b.end());
  EXPECT_THAT(RunLog::fromBytes(std::move(tail), L"tail").messages(), ElementsAre(kRetry));
}

// ---- Someone else holding the log ---------------------------------------
//
// The header's bound: a record makes at most 50 attempts, with a pause of
// 5 ms after each refused one but the last; then it is lost.
constexpr int kAttempts = 50;
constexpr DWORD kPauseMs = 5;
// Waits of the test for a writer or a load; far past the bound.
constexpr DWORD kWriterBoundMs = 30000;
// "Lets go after about 50 ms": at the writer's tenth refusal.
constexpr int kLetsGoAt = 10;

enum class Outcome { Written, Lost };

// A holder of the log: open with the given access and sharing, and
// optionally a shared lock over every byte, as a viewer may take.
class Holder {
 public:
  Holder(const std::wstring &path, DWORD access, DWORD share, bool locksWholeFile) {
    file_ = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ != INVALID_HANDLE_VALUE && locksWholeFile)
      locked_ = LockFileEx(file_, 0, 0, MAXDWORD, MAXDWORD, &whole_) != 0;
    ok_ = file_ != INVALID_HANDLE_VALUE && (!locksWholeFile || locked_);
  }
  ~Holder() { letGo(); }
  Holder(const Holder &) = delete;
  Holder &operator=(const Holder &) = delete;
  bool ok() const { return ok_; }
  bool holding() const { return file_ != INVALID_HANDLE_VALUE; }
  void letGo() {
    if (locked_) UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole_);
    locked_ = false;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  OVERLAPPED whole_ = {};
  bool locked_ = false;
  bool ok_ = false;
};

// Runs body on a thread of its own (watched by hooks when given).
class Worker {
 public:
  Worker(std::function<void()> body, RunLogHooks *hooks) : body_(std::move(body)) {
    DWORD id = 0;
    thread_ = CreateThread(nullptr, 0, run, this, CREATE_SUSPENDED, &id);
    if (thread_ != nullptr && hooks != nullptr) hooks->watchThread(id);
    if (thread_ != nullptr) ResumeThread(thread_);
  }
  ~Worker() {
    if (thread_ != nullptr) CloseHandle(thread_);
  }
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;
  bool started() const { return thread_ != nullptr; }
  bool ended(DWORD ms) const { return WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0; }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<Worker *>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
};

// What the writer was held for: every pause the documented one, no more
// attempts than the bound allows.
void expectWithinTheBound(const RunLogHooks &hooks) {
  EXPECT_LE(hooks.refusals(), kAttempts);
  EXPECT_LE(hooks.pauses().size(), size_t{kAttempts - 1});
  for (DWORD ms : hooks.pauses()) EXPECT_EQ(ms, kPauseMs);
  for (DWORD ms : hooks.waitLimits())
    EXPECT_LE(ms, kAttempts * kPauseMs) << "a wait past the bound";
}

// The log's bytes must be `before` with at most one record more, which is
// then the retry note, whole.
void expectOutcome(const std::vector<uint8_t> &before, const RunLog &after, Outcome expect) {
  if (expect == Outcome::Lost) {
    EXPECT_EQ(after.bytes(), before) << "the record was not to be written";
    return;
  }
  ASSERT_GT(after.size(), before.size()) << "the record was not written";
  ASSERT_TRUE(std::equal(before.begin(), before.end(), after.bytes().begin()));
  std::vector<uint8_t> tail = {0xFF, 0xFE};
  tail.insert(tail.end(), after.bytes().begin() + static_cast<std::ptrdiff_t>(before.size()),
              after.bytes().end());
  EXPECT_THAT(RunLog::fromBytes(std::move(tail), L"tail").messages(), ElementsAre(kRetry));
}

// One record written while holder holds the log, letting go at the
// writer's letsGoAt-th refusal (0: holding on till the writer returned):
// whether the writer returned within the bound, and whether the holder still
// held the log then. A fatal failure when the writer never returns.
struct HeldWrite {
  bool returned = false;
  bool stillHeld = false;
};
void writeWhileHeld(Lq73Library &lib, Holder &holder, RunLogHooks &hooks, int letsGoAt,
                    HeldWrite &out) {
  if (letsGoAt > 0) hooks.atRefusal(letsGoAt, [&] { holder.letGo(); });
  Worker writer([&] { writeOneRecord(lib); }, &hooks);
  ASSERT_TRUE(writer.started());
  out.returned = writer.ended(kWriterBoundMs);
  out.stillHeld = holder.holding();
  holder.letGo();
  ASSERT_TRUE(out.returned || writer.ended(kWriterBoundMs)) << "the writer never returned";
  EXPECT_TRUE(out.returned) << "the writer waited for the holder to let go";
}

struct HolderCase {
  const char *name;
  DWORD access;         // the holder's access
  DWORD share;          // its share mode
  bool locksWholeFile;  // a shared lock over every byte too
  int letsGoAt;         // at the writer's n-th refusal; 0: holds till the writer returned
  Outcome expect;
};

std::ostream &operator<<(std::ostream &os, const HolderCase &c) { return os << c.name; }

class HeldLog : public LibraryTest, public ::testing::WithParamInterface<HolderCase> {};

// A writer returns within the bound whoever holds the log, before a holder
// that holds on lets go; one that lets go within the bound gets the record
// written; one that shares the log as viewers do loses nothing.
TEST_P(HeldLog, WriterWaitsNoLongerThanTheBound) {
  const HolderCase c = GetParam();
  const std::wstring path = log().path();
  const std::vector<uint8_t> before = log().bytes();
  ASSERT_FALSE(before.empty());
  Holder holder(path, c.access, c.share, c.locksWholeFile);
  ASSERT_TRUE(holder.ok()) << "cannot hold the log";
  RunLogHooks hooks(lib.module());
  ASSERT_TRUE(hooks.installed());
  HeldWrite write;
  ASSERT_NO_FATAL_FAILURE(writeWhileHeld(lib, holder, hooks, c.letsGoAt, write));
  if (c.letsGoAt == 0) {
    EXPECT_TRUE(write.stillHeld);
  }
  expectWithinTheBound(hooks);
  if (c.expect == Outcome::Lost) {
    EXPECT_EQ(hooks.refusals(), kAttempts);
  } else if (c.letsGoAt > 0) {
    EXPECT_EQ(hooks.refusals(), c.letsGoAt);
  }
  expectOutcome(before, log(), c.expect);

  // And the next record goes in as usual.
  writeOneRecord(lib);
  std::vector<std::wstring> m = log().messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), kRetry);
}

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A viewer's lock over the whole file covers the writers' turn too.
INSTANTIATE_TEST_SUITE_P(
    Holder, HeldLog,
    ::testing::Values(
        HolderCase{"ReadNoSharingHolds", kRead, 0, false, 0, Outcome::Lost},
        HolderCase{"ReadNoSharingLetsGo", kRead, 0, false, kLetsGoAt, Outcome::Written},
        HolderCase{"ReadSharingReadHolds", kRead, FILE_SHARE_READ, false, 0, Outcome::Lost},
        HolderCase{"ReadSharingReadLetsGo", kRead, FILE_SHARE_READ, false, kLetsGoAt,
                   Outcome::Written},
        HolderCase{"ReadWriteSharingReadHolds", kReadWrite, FILE_SHARE_READ, false, 0,
                   Outcome::Lost},
        HolderCase{"ReadWriteSharingReadLetsGo", kReadWrite, FILE_SHARE_READ, false, kLetsGoAt,
                   Outcome::Written},
        HolderCase{"ReadSharingReadWrite", kRead, kShareRW, false, 0, Outcome::Written},
        HolderCase{"ReadWriteSharingReadWrite", kReadWrite, kShareRW, false, 0, Outcome::Written},
        HolderCase{"ReadSharingAll", kRead, kShareAll, false, 0, Outcome::Written},
        HolderCase{"ReadWriteSharingAll", kReadWrite, kShareAll, false, 0, Outcome::Written},
        HolderCase{"ViewerLockingTheWholeFileHolds", kRead, kShareAll, true, 0, Outcome::Lost},
        HolderCase{"ViewerLockingTheWholeFileLetsGo", kRead, kShareAll, true, kLetsGoAt,
                   Outcome::Written}),
    [](const ::testing::TestParamInfo<HolderCase> &i) { return std::string(i.param.name); });

// ---- The writers' turn: the start of the file ------------------------------

enum class LogStart { Empty, Oversized };

struct TurnCase {
  const char *name;
  LogStart start;
  int letsGoAt;  // 0: the viewer holds its lock till the writer returned
};

std::ostream &operator<<(std::ostream &os, const TurnCase &c) { return os << c.name; }

class HeldTurn : public LibraryTest, public ::testing::WithParamInterface<TurnCase> {};

// Giving an empty log its mark and emptying a full one happen in the
// writers' turn, which a viewer's lock over the whole file covers: held
// on, the record is lost and the file left as it is; let go within the
// bound, the record does what it came for.
TEST_P(HeldTurn, WriterTriesTheTurnWithinTheBound) {
  const TurnCase c = GetParam();
  const std::wstring path = log().path();
  ASSERT_TRUE(c.start == LogStart::Empty ? writeFileOf(path, 0, 0)
                                         : writeFileOf(path, 10000001, 'A'));
  const std::vector<uint8_t> before = log().bytes();
  Holder holder(path, GENERIC_READ, kShareAll, true);
  ASSERT_TRUE(holder.ok()) << "cannot lock the log";
  RunLogHooks hooks(lib.module());
  ASSERT_TRUE(hooks.installed());
  HeldWrite write;
  ASSERT_NO_FATAL_FAILURE(writeWhileHeld(lib, holder, hooks, c.letsGoAt, write));
  expectWithinTheBound(hooks);

  const RunLog after = log();
  if (c.letsGoAt == 0) {
    EXPECT_EQ(hooks.refusals(), kAttempts);
    EXPECT_EQ(after.bytes(), before) << "the log changed without the writers' turn";
  } else if (c.start == LogStart::Empty) {
    EXPECT_EQ(hooks.refusals(), c.letsGoAt);
    EXPECT_TRUE(after.hasBom());
    EXPECT_THAT(after.messages(), ElementsAre(kRetry));
  } else {
    EXPECT_EQ(hooks.refusals(), c.letsGoAt);
    EXPECT_EQ(after.size(), 0u) << "the full log was not emptied";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, HeldTurn,
    ::testing::Values(TurnCase{"EmptyLogHeld", LogStart::Empty, 0},
                      TurnCase{"EmptyLogLetGo", LogStart::Empty, kLetsGoAt},
                      TurnCase{"FullLogHeld", LogStart::Oversized, 0},
                      TurnCase{"FullLogLetGo", LogStart::Oversized, kLetsGoAt}),
    [](const ::testing::TestParamInfo<TurnCase> &i) { return std::string(i.param.name); });

// ---- The writers' queue ----------------------------------------------------

// The queue's name as writers make it: a prefix and a hash (FNV-1a, 64 bits)
// of the log's path with its letters in upper case.
std::wstring queueName(const std::wstring &path) {
  unsigned long long hash = 14695981039346656037ULL;
  for (wchar_t ch : path)
    hash = (hash ^ static_cast<unsigned long long>(towupper(ch))) * 1099511628211ULL;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\UvcLq73RunWriters-%016llX", hash);
  return name;
}

// Someone holding the writers' queue (a writer that stopped within its
// record, say) keeps a record waiting no longer than the bound; the record
// is lost, and the next one goes in once the queue is let go.
TEST_F(LoadLog, HeldQueueKeepsTheRecordNoLongerThanTheBound) {
  const std::wstring path = log().path();
  const std::vector<uint8_t> before = log().bytes();
  HANDLE queue = CreateMutexW(nullptr, TRUE, queueName(path).c_str());
  ASSERT_NE(queue, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "queue taken already";
  RunLogHooks hooks(lib.module());
  ASSERT_TRUE(hooks.installed());
  Worker writer([&] { writeOneRecord(lib); }, &hooks);
  ASSERT_TRUE(writer.started());
  const bool returned = writer.ended(kWriterBoundMs);
  ReleaseMutex(queue);
  ASSERT_TRUE(returned || writer.ended(kWriterBoundMs)) << "the writer never returned";
  EXPECT_TRUE(returned) << "the writer waited for the queue to be let go";
  expectWithinTheBound(hooks);
  EXPECT_FALSE(hooks.waitLimits().empty()) << "the writer never waited for the queue";
  EXPECT_EQ(log().bytes(), before) << "a record written while the queue was held";
  CloseHandle(queue);
  writeOneRecord(lib);
  std::vector<std::wstring> m = log().messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), kRetry);
}

// ---- The loader lock ------------------------------------------------------

// The parameter: whether the log is empty (its first record needs the turn).
class LoadUnderLock : public LibraryTest, public ::testing::WithParamInterface<bool> {};

// The platform report is written inside the loader's lock: a viewer holding
// a lock over the whole log must not hold LoadLibrary for as long as it
// holds the lock.
TEST_P(LoadUnderLock, LoadReturnsBeforeTheViewerLetsGo) {
  const std::wstring path = log().path();
  if (GetParam()) {
    ASSERT_TRUE(writeFileOf(path, 0, 0));
  }
  const std::vector<uint8_t> before = log().bytes();
  ASSERT_TRUE(lib.unload());
  Holder holder(path, GENERIC_READ, kShareAll, true);
  ASSERT_TRUE(holder.ok()) << "cannot lock the log";

  bool loaded = false;
  Worker loader([&] { loaded = lib.load(); }, nullptr);
  ASSERT_TRUE(loader.started());
  const bool returned = loader.ended(kWriterBoundMs);
  holder.letGo();
  ASSERT_TRUE(returned || loader.ended(kWriterBoundMs)) << "LoadLibrary never returned";
  EXPECT_TRUE(returned) << "LoadLibrary waited for the viewer to let go of its lock";
  EXPECT_TRUE(loaded) << lib.error();

  // The lock covers the writers' turn: the platform report is lost.
  EXPECT_EQ(log().bytes(), before) << "records written without the writers' turn";
}

INSTANTIATE_TEST_SUITE_P(Log, LoadUnderLock, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return std::string(i.param ? "Empty" : "WithRecords");
                         });

// ---- Another writer in between --------------------------------------------

// A record as another writer of the log would write it.
std::vector<uint8_t> recordBytes(const std::wstring &message, bool withMark) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t head[64];
  swprintf(head, 64, L"%04d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d\r\n\u3013\u3013\u3013\u3013",
           t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  const std::wstring text = head + message + L"\r\n\r\n";
  std::vector<uint8_t> bytes;
  if (withMark) bytes = {0xFF, 0xFE};
  for (wchar_t ch : text) {
    bytes.push_back(static_cast<uint8_t>(ch & 0xFF));
    bytes.push_back(static_cast<uint8_t>(ch >> 8));
  }
  return bytes;
}

// Another writer of the log at work, through a handle of its own. A
// careless one appends at once; a careful one does so only when it gets
// the writers' turn (a lock of the byte at 0x40000000'00000000, tried once),
// emptying a full log instead as writers must. Returns whether it wrote.
bool otherWriter(const std::wstring &path, const std::wstring &message, bool careful) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED turn = {};
  turn.OffsetHigh = 0x40000000;
  if (careful &&
      !LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn)) {
    CloseHandle(f);
    return false;
  }
  LARGE_INTEGER size = {}, zero = {};
  GetFileSizeEx(f, &size);
  bool ok = true;
  if (careful && size.QuadPart > 10000000) {
    ok = SetFilePointerEx(f, zero, nullptr, FILE_BEGIN) && SetEndOfFile(f);
  } else {
    const std::vector<uint8_t> bytes = recordBytes(message, size.QuadPart == 0);
    DWORD done = 0;
    ok = SetFilePointerEx(f, zero, nullptr, FILE_END) &&
         WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  }
  if (careful) UnlockFileEx(f, 0, 1, 0, &turn);
  CloseHandle(f);
  return ok;
}

enum class LogAt { WithRecords, Missing, Full };

struct BetweenCase {
  const char *name;
  LogAt log;
  bool careful;  // the other writer takes the writers' turn
};

std::ostream &operator<<(std::ostream &os, const BetweenCase &c) { return os << c.name; }

class WriterBetween : public LibraryTest, public ::testing::WithParamInterface<BetweenCase> {};

// Another writer comes in between what a record found of the log and what
// it does: a careless one right before the record's write, a careful one
// after the record read the size. The record lands whole after the
// other's, a careful writer never gets the turn while the record has read
// the size but not yet written, and the log keeps one mark at its start.
TEST_P(WriterBetween, RecordAndTheOtherWritersStayWhole) {
  const BetweenCase c = GetParam();
  const std::wstring path = log().path();
  const std::wstring other = L"another writer's record";
  std::vector<std::wstring> expected = log().messages();
  if (c.log == LogAt::Missing) {
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    expected.clear();
  } else if (c.log == LogAt::Full) {
    ASSERT_TRUE(writeFileOf(path, 10000001, 'A'));
    expected.clear();
  }

  RunLogHooks hooks(lib.module());
  ASSERT_TRUE(hooks.installed());
  bool came = false, wrote = false;
  auto comeIn = [&] {
    came = true;
    wrote = otherWriter(path, other, c.careful);
  };
  if (c.careful) {
    hooks.afterFirstSizeQuery(comeIn);
  } else {
    hooks.beforeFirstWrite(comeIn);
  }
  Worker writer([&] { writeOneRecord(lib); }, &hooks);
  ASSERT_TRUE(writer.started());
  ASSERT_TRUE(writer.ended(kWriterBoundMs)) << "the writer never returned";
  ASSERT_TRUE(came) << "the other writer never came in";
  if (c.careful) {
    EXPECT_FALSE(wrote) << "the other writer got the turn while the record had read the size";
  } else {
    EXPECT_TRUE(wrote);
  }
  if (wrote) expected.push_back(other);
  if (c.log != LogAt::Full) expected.push_back(kRetry);
  const RunLog after = log();
  if (c.log == LogAt::Full && !wrote) {
    EXPECT_EQ(after.size(), 0u) << "the full log was not emptied";
  } else {
    EXPECT_TRUE(after.hasBom());
    EXPECT_THAT(after.messages(), ElementsAreArray(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Race, WriterBetween,
    ::testing::Values(BetweenCase{"CarelessAppendsBeforeTheWrite", LogAt::WithRecords, false},
                      BetweenCase{"CarefulWithRecords", LogAt::WithRecords, true},
                      BetweenCase{"CarefulOnTheNewLog", LogAt::Missing, true},
                      BetweenCase{"CarefulOnTheFullLog", LogAt::Full, true}),
    [](const ::testing::TestParamInfo<BetweenCase> &i) { return std::string(i.param.name); });

// ---- Working directories too long for the log path ----------------------

enum class LogGoes { IntoCwd, Nowhere, DriveRoot };

struct CwdCase {
  size_t length;  // characters of the working directory
  LogGoes goes;
};

std::ostream &operator<<(std::ostream &os, const CwdCase &c) {
  return os << "working directory of " << c.length << " characters";
}

class LongCwd : public LibraryTest, public ::testing::WithParamInterface<CwdCase> {
 protected:
  // A folder below workDir whose full path has exactly `length` characters.
  std::wstring deepFolder(size_t length) {
    std::wstring dir = workDir;
    while (dir.size() < length) {
      size_t part = std::min<size_t>(length - dir.size() - 1, 100);
      if (part == 0) part = 1;  // cannot happen: length - size >= 2 here
      dir += L"\\" + std::wstring(part, L'd');
      if (!CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr)) return std::wstring();
    }
    return dir;
  }
};

TEST_P(LongCwd, LogPathNeverOverflows) {
  const CwdCase c = GetParam();
  ASSERT_GT(c.length, workDir.size() + 2);
  const std::wstring deep = deepFolder(c.length);
  ASSERT_EQ(deep.size(), c.length);
  wchar_t drive[] = L"?:\\UvcLq73Run.log";
  drive[0] = workDir[0];
  DeleteFileW(drive);

  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()))
      << "Wine refused a working directory of " << c.length << " characters";
  reload();
  writeOneRecord(lib);
  SetCurrentDirectoryW(workDir.c_str());

  RunLog here(deep);
  RunLog root = RunLog::fromFile(drive);
  DeleteFileW(drive);
  std::vector<std::wstring> load = expectedLoadRecords();
  switch (c.goes) {
    case LogGoes::IntoCwd:
      load.push_back(kRetry);
      EXPECT_THAT(here.messages(), ElementsAreArray(load));
      EXPECT_FALSE(root.exists());
      break;
    case LogGoes::Nowhere:
      EXPECT_FALSE(here.exists());
      EXPECT_FALSE(root.exists());
      break;
    case LogGoes::DriveRoot:
      // The directory query itself fails: the log goes to the drive's root.
      load.insert(load.begin(), kNoDllPath);
      load.push_back(kRetry);
      EXPECT_FALSE(here.exists());
      EXPECT_THAT(root.messages(), ElementsAreArray(load));
      break;
  }
}

// 244 + "\UvcLq73Run.log" + terminator fill the 260 units exactly.
INSTANTIATE_TEST_SUITE_P(Boundary, LongCwd,
                         ::testing::Values(CwdCase{244, LogGoes::IntoCwd},
                                           CwdCase{245, LogGoes::Nowhere},
                                           CwdCase{259, LogGoes::Nowhere},
                                           CwdCase{300, LogGoes::DriveRoot}));
