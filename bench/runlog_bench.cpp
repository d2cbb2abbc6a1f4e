// runlog: one record through the library's own writer (linked from its
// objects) against a bare writer of the same bytes.
#include <cstdio>
#include <cwchar>

#include "diag/diagnostics.h"
#include "diag/run_log_format.h"
#include "harness.h"
#include "run_log.h"
#include "test_paths.h"

namespace uvclq73::bench {

namespace {

// How the library opens its log: for appending only, shared with its other
// writers and readers.
HANDLE openShared(const std::wstring &path) {
  return CreateFileW(path.c_str(),
                     FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The writers' turn as the library takes it: tried, never waited on.
bool tryTurn(HANDLE f, OVERLAPPED &turn) {
  return LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn) != 0;
}

OVERLAPPED writersTurn() {
  OVERLAPPED range = {};
  range.OffsetHigh = uvclq73::lib::kWritersTurnOffsetHigh;
  return range;
}

// A queue like the writers' own, of a name of its own.
constexpr wchar_t kQueueName[] = L"Local\\UvcLq73RunWriters-bench";

// A record in the library's format, at the given time.
std::wstring record(const SYSTEMTIME &t, const wchar_t *message) {
  wchar_t head[uvclq73::lib::kRecordUnits];
  _snwprintf(head, uvclq73::lib::kRecordUnits, uvclq73::lib::kRecordHead, t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond);
  head[uvclq73::lib::kRecordUnits - 1] = L'\0';
  return std::wstring(head) + message + uvclq73::lib::kRecordEnd;
}

}  // namespace

// The retry note of a failed open, written by the library's own writer
// (linked from its objects) against a bare open/append/close of the same
// bytes in the same folder.
void Bench::runLog() {
  progress("run-log record");
  const wchar_t *message = L"can't get device handle, now try to reset it";
  std::wstring libLog = uvclq73::test::joinPath(workDir, L"UvcLq73Run.log");
  std::wstring bareLog = uvclq73::test::joinPath(workDir, L"bare.log");
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring text = record(now, message);
  const wchar_t *record = text.c_str();
  const DWORD bytes = static_cast<DWORD>(text.size()) * DWORD{sizeof(wchar_t)};
  auto prep = [&] {
    DeleteFileW(libLog.c_str());
    DeleteFileW(bareLog.c_str());
  };
  auto libSide = [&] { uvclq73::lib::WriteRunLog(message); };
  auto bareSide = [&] {
    HANDLE f = CreateFileW(bareLog.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    check(f != INVALID_HANDLE_VALUE && WriteFile(f, record, bytes, &written, nullptr) &&
              written == bytes,
          "bare log write");
    CloseHandle(f);
  };
  std::wstring sameLog = uvclq73::test::joinPath(workDir, L"same-calls.log");
  // The calls the library makes for a record: a shared append-only open,
  // the writers' queue, the writers' turn, the size check, the record.
  auto sameCalls = [&] {
    HANDLE f = openShared(sameLog);
    HANDLE queue = CreateMutexW(nullptr, FALSE, kQueueName);
    OVERLAPPED turn = writersTurn();
    LARGE_INTEGER size = {};
    DWORD written = 0;
    check(f != INVALID_HANDLE_VALUE && queue != nullptr &&
              WaitForSingleObject(queue, 0) == WAIT_OBJECT_0 && tryTurn(f, turn) &&
              GetFileSizeEx(f, &size) && WriteFile(f, record, bytes, &written, nullptr) &&
              UnlockFileEx(f, 0, 1, 0, &turn) && ReleaseMutex(queue),
          "same-calls log write");
    CloseHandle(queue);
    CloseHandle(f);
  };
  auto prepAll = [&] {
    prep();
    DeleteFileW(sameLog.c_str());
  };
  const int n = opt.quick ? 300 : 1000;
  Sides s = alternate(opt.trials, n, libSide, bareSide, sameCalls, prepAll);
  // What the last library trial wrote must be whole records.
  uvclq73::test::RunLog log(workDir);
  std::vector<uvclq73::test::LogRecord> records;
  std::string error;
  check(log.parse(records, error) && records.size() == static_cast<size_t>(n), "run log malformed");
  ratioFigure("run_log.WriteRunLog_record", s, n, "record", "bare with the library's file calls");
  prepAll();

  // The rest of a record: its time stamp and formatting.
  SYSTEMTIME t;
  wchar_t head[uvclq73::lib::kRecordUnits];
  volatile int sink = 0;
  Sides parts = alternate(
      opt.trials, n * 10, [&] { GetLocalTime(&t); },
      [&] {
        sink =
            sink + _snwprintf(head, uvclq73::lib::kRecordUnits - 1, uvclq73::lib::kRecordHead,
                              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
      },
      [&] { sink = sink + _snwprintf(head, uvclq73::lib::kRecordUnits - 1, L"%ls", message); },
      NoPrep{});
  costFigure("attribution.GetLocalTime", parts.a, "the record's time stamp");
  costFigure("attribution.record_head_format", parts.b,
             "_snwprintf of the time stamp and the four marks");
  costFigure("attribution.message_format", parts.c, "_snwprintf of the 44-character message");
  attributeFileCalls(record, bytes, n);
}

// The file calls of a record one at a time: open and close, then each
// call the library makes beyond the bare writer's, on a handle kept open.
void Bench::attributeFileCalls(const wchar_t *record, DWORD bytes, int n) {
  std::wstring path = uvclq73::test::joinPath(workDir, L"calls.log");
  auto prep = [&] { DeleteFileW(path.c_str()); };
  Sides openClose = alternate(
      opt.trials, n,
      [&] {
        HANDLE f = openShared(path);
        check(f != INVALID_HANDLE_VALUE, "open log");
        CloseHandle(f);
      },
      NoSide{}, NoSide{}, prep);
  HANDLE f = openShared(path);
  if (f == INVALID_HANDLE_VALUE) fatal("cannot open calls.log");
  DWORD written = 0;
  Sides calls = alternate(
      opt.trials, n * 10,
      [&] {
        LARGE_INTEGER size = {};
        check(GetFileSizeEx(f, &size) != 0, "GetFileSizeEx");
      },
      [&] {
        OVERLAPPED turn = writersTurn();
        check(tryTurn(f, turn) && UnlockFileEx(f, 0, 1, 0, &turn), "writers' turn");
      },
      [&] {
        HANDLE queue = CreateMutexW(nullptr, FALSE, kQueueName);
        check(queue != nullptr && WaitForSingleObject(queue, 0) == WAIT_OBJECT_0 &&
                  ReleaseMutex(queue),
              "writers' queue");
        CloseHandle(queue);
      },
      NoPrep{});
  // The record through an appending handle of its own file, so that it
  // always lands at the end.
  std::wstring appendPath = uvclq73::test::joinPath(workDir, L"append.log");
  HANDLE g = CreateFileW(appendPath.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g == INVALID_HANDLE_VALUE) fatal("cannot open append.log");
  Sides append = alternate(
      opt.trials, n, [&] { check(WriteFile(g, record, bytes, &written, nullptr) != 0, "record"); },
      NoSide{}, NoSide{}, NoPrep{});
  CloseHandle(g);
  CloseHandle(f);
  DeleteFileW(appendPath.c_str());
  DeleteFileW(path.c_str());
  costFigure("attribution.file_open_close", openClose.a,
             "CreateFileW(append-only, shared, OPEN_ALWAYS) + CloseHandle of the log");
  costFigure("attribution.file_GetFileSizeEx", calls.a, "GetFileSizeEx on the open log");
  costFigure("attribution.file_writers_turn", calls.b,
             "LockFileEx(fail at once) + UnlockFileEx of the writers' turn byte");
  costFigure(
      "attribution.writers_queue", calls.c,
      "CreateMutexW + WaitForSingleObject + ReleaseMutex + CloseHandle of the writers' queue");
  costFigure("attribution.file_write_record", append.a, "WriteFile of the record at the end");
}

}  // namespace uvclq73::bench
