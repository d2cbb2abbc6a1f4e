#include <windows.h>

#include <cwchar>

#include "core/diagnostics.h"
#include "core/load_setup.h"
#include "core/run_log_format.h"
#include "core/text_format.h"

namespace lq73 {
namespace {

// How long a log held open without sharing is waited for.
constexpr unsigned kOpenTries = 50;
constexpr DWORD kOpenRetryMs = 5;

// Full path of the log, or false when the directory leaves it no room (the
// record is then skipped rather than written somewhere else).
bool BuildLogFileName(wchar_t (&logFileName)[kPathUnits]) {
  size_t dirLen = wcslen(szLogDir);
  size_t nameLen = wcslen(kLogName);
  if (dirLen + nameLen >= kPathUnits) return false;
  wmemcpy(logFileName, szLogDir, dirLen);
  wmemcpy(logFileName + dirLen, kLogName, nameLen + 1);
  return true;
}

// Composes a whole record into kRecordUnits units; a message too long for it is cut so that the
// record still ends with its empty line. Returns the length in units.
size_t ComposeRecord(wchar_t *tsOutBuffer, const wchar_t *message) {
  SYSTEMTIME sysTime;
  GetLocalTime(&sysTime);
  int head = _snwprintf(tsOutBuffer, kRecordUnits - 1, kRecordHead, sysTime.wYear, sysTime.wMonth,
                        sysTime.wDay, sysTime.wHour, sysTime.wMinute, sysTime.wSecond);
  constexpr size_t endLen = sizeof(kRecordEnd) / sizeof(wchar_t) - 1;
  size_t used = head < 0 ? 0 : static_cast<size_t>(head);
  size_t room = kRecordUnits - 1 - endLen - used;
  size_t messageLen = wcslen(message);
  if (messageLen > room) messageLen = room;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the record's end follows
  wmemcpy(tsOutBuffer + used, message, messageLen);
  used += messageLen;
  wmemcpy(tsOutBuffer + used, kRecordEnd, endLen + 1);
  return used + endLen;
}

// Opens the log for appending, shared with its other writers and readers.
// Someone holding it without sharing is waited for briefly, then the record
// is lost.
HANDLE OpenLog(const wchar_t *logFileName) {
  for (unsigned attempt = 0;; ++attempt) {
    HANDLE file = CreateFileW(logFileName, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
        attempt + 1 == kOpenTries)
      return INVALID_HANDLE_VALUE;
    Sleep(kOpenRetryMs);
  }
}

// Writers of the log (threads and processes alike) take turns on a byte far
// past any real end of file, so a reader is never locked out of the text.
OVERLAPPED TurnRange() {
  OVERLAPPED range = {};
  range.OffsetHigh = kWritersTurnOffsetHigh;
  return range;
}

}  // namespace

void WriteRunLog(const wchar_t *format, ...) {
  wchar_t szBuffer[kMessageUnits];
  va_list args;
  va_start(args, format);
  FormatTextV(szBuffer, kMessageUnits, format, args);
  va_end(args);

  wchar_t logFileName[kPathUnits];
  if (!BuildLogFileName(logFileName)) return;

  HANDLE file = OpenLog(logFileName);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED turn = TurnRange();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
    CloseHandle(file);
    return;
  }

  LARGE_INTEGER size = {};
  // A failed size query counts as too large as well. A log past the limit is
  // emptied rather than deleted, so that a writer already holding it open
  // goes on into the fresh log instead of into a deleted file.
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxLogBytes) {
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  } else {
    // The byte-order mark goes only into an empty file, with its first
    // record; a file that has other bytes (with or without a mark) is only
    // ever appended to.
    wchar_t tsOutBuffer[1 + kRecordUnits];
    tsOutBuffer[0] = kByteOrderMark;
    size_t units = ComposeRecord(tsOutBuffer + 1, szBuffer);
    const wchar_t *from = tsOutBuffer + 1;
    if (size.QuadPart == 0) {
      from = tsOutBuffer;
      ++units;
    }
    LARGE_INTEGER none = {};
    DWORD nBytes = 0;
    if (SetFilePointerEx(file, none, nullptr, FILE_END))
      WriteFile(file, from, static_cast<DWORD>(units) * DWORD{sizeof(wchar_t)}, &nBytes, nullptr);
  }
  UnlockFileEx(file, 0, 1, 0, &turn);
  CloseHandle(file);
}

}  // namespace lq73
