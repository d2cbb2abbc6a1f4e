#include <windows.h>

#include <cwchar>

#include "core/diagnostics.h"
#include "core/load_setup.h"
#include "core/text_format.h"

namespace lq73 {
namespace {

constexpr wchar_t kLogName[] = L"\\UvcLq73Run.log";
// A log past this size is deleted by the next record, which is lost with it.
constexpr DWORD kMaxLogBytes = 10000000;
constexpr unsigned kRecordUnits = 260;
constexpr wchar_t kRecordEnd[] = L"\r\n\r\n";

// "2024年01月05日 09:07:03\r\n〓〓〓〓" – the head of every record.
constexpr wchar_t kRecordHead[] =
    L"%2d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d\r\n\u3013\u3013\u3013\u3013";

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

// Composes a whole record; a message too long for it is cut so that the
// record still ends with its empty line. Returns the length in units.
size_t ComposeRecord(wchar_t (&tsOutBuffer)[kRecordUnits], const wchar_t *message) {
  SYSTEMTIME sysTime;
  GetLocalTime(&sysTime);
  int head = _snwprintf(tsOutBuffer, kRecordUnits - 1, kRecordHead, sysTime.wYear, sysTime.wMonth,
                        sysTime.wDay, sysTime.wHour, sysTime.wMinute, sysTime.wSecond);
  constexpr size_t endLen = sizeof(kRecordEnd) / sizeof(wchar_t) - 1;
  size_t used = head < 0 ? 0 : static_cast<size_t>(head);
  size_t room = kRecordUnits - 1 - endLen - used;
  size_t messageLen = wcslen(message);
  if (messageLen > room) messageLen = room;
  wmemcpy(tsOutBuffer + used, message, messageLen);
  used += messageLen;
  wmemcpy(tsOutBuffer + used, kRecordEnd, endLen + 1);
  return used + endLen;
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

  // No sharing: a record written while another writer holds the file is lost.
  HANDLE file = CreateFileW(logFileName, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;

  DWORD dwHighSize = 0;
  DWORD size = GetFileSize(file, &dwHighSize);
  // INVALID_FILE_SIZE (a failed query) is larger than the limit as well.
  if (size > kMaxLogBytes) {
    CloseHandle(file);
    DeleteFileW(logFileName);
    return;
  }

  DWORD nBytes = 0;
  const WORD wByteOrderMark = 0xFEFF;
  WriteFile(file, &wByteOrderMark, sizeof(wByteOrderMark), &nBytes, nullptr);
  SetFilePointer(file, 0, nullptr, FILE_END);

  wchar_t tsOutBuffer[kRecordUnits];
  size_t units = ComposeRecord(tsOutBuffer, szBuffer);
  WriteFile(file, tsOutBuffer, static_cast<DWORD>(units * sizeof(wchar_t)), &nBytes, nullptr);
  CloseHandle(file);
}

}  // namespace lq73
