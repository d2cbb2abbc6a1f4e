// Load-time records and the run log's format, size limit and failure modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>

#include "expected.h"
#include "library_test.h"

using namespace lq73test;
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
  camsim::failNextOpens(1);
  EXPECT_EQ(lib.OpenDevice(0x04F2A002), 1);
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

struct HolderCase {
  const char *name;
  DWORD share;  // the holder's share mode
  bool written;
};

class HeldLog : public LibraryTest, public ::testing::WithParamInterface<HolderCase> {};

// Someone else holding the log open: a viewer that shares it for reading
// and writing loses nothing; one that refuses writers to share it makes the
// record wait briefly, then be lost.
TEST_P(HeldLog, RecordWrittenWhenTheHolderShares) {
  const HolderCase c = GetParam();
  const std::wstring path = log().path();
  const std::vector<uint8_t> before = log().bytes();
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  writeOneRecord(lib);
  CloseHandle(held);
  std::vector<std::wstring> m = log().messages();
  if (c.written) {
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), kRetry);
  } else {
    EXPECT_EQ(log().bytes(), before);
  }
  // And the next record goes in as usual.
  writeOneRecord(lib);
  m = log().messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), kRetry);
}

INSTANTIATE_TEST_SUITE_P(
    Holder, HeldLog,
    ::testing::Values(HolderCase{"NoSharing", 0, false},
                      HolderCase{"ReadOnly", FILE_SHARE_READ, false},
                      HolderCase{"ReadWrite", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      HolderCase{"Full", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 true}),
    [](const ::testing::TestParamInfo<HolderCase> &i) { return std::string(i.param.name); });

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
