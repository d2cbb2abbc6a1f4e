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

// Writes `value` in decimal, at least `width` digits, padded on the left with
// `pad`: the "%2d" and "%02d" of the time stamp without a printf per record.
wchar_t *PutNumber(wchar_t *out, unsigned value, unsigned width, wchar_t pad) {
  wchar_t digits[10];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; width > n; --width) *out++ = pad;
  while (n != 0) *out++ = digits[--n];
  return out;
}

// Composes a whole record, "2024年01月05日 09:07:03\r\n〓〓〓〓" then the
// message and an empty line; a message too long for it is cut so that the
// record still ends with its empty line. Returns the length in units.
size_t ComposeRecord(wchar_t *tsOutBuffer, const wchar_t *message) {
  SYSTEMTIME sysTime;
  GetLocalTime(&sysTime);
  // Six fields of at most five digits and 13 other units: the head fits.
  wchar_t *p = tsOutBuffer;
  p = PutNumber(p, sysTime.wYear, 2, L' ');
  *p++ = L'\u5E74';
  p = PutNumber(p, sysTime.wMonth, 2, L'0');
  *p++ = L'\u6708';
  p = PutNumber(p, sysTime.wDay, 2, L'0');
  *p++ = L'\u65E5';
  *p++ = L' ';
  p = PutNumber(p, sysTime.wHour, 2, L'0');
  *p++ = L':';
  p = PutNumber(p, sysTime.wMinute, 2, L'0');
  *p++ = L':';
  p = PutNumber(p, sysTime.wSecond, 2, L'0');
  *p++ = L'\r';
  *p++ = L'\n';
  for (int i = 0; i < 4; ++i) *p++ = L'\u3013';

  constexpr size_t endLen = sizeof(kRecordEnd) / sizeof(wchar_t) - 1;
  size_t used = static_cast<size_t>(p - tsOutBuffer);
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

  // The mark goes at offset 0, the record at the end; a new file gets both
  // in one write. (Writing the record at an explicit offset instead of
  // seeking costs more under Wine than the seek.)
  DWORD nBytes = 0;
  const WORD wByteOrderMark = 0xFEFF;
  wchar_t tsOutBuffer[1 + kRecordUnits];
  tsOutBuffer[0] = static_cast<wchar_t>(wByteOrderMark);
  size_t units = ComposeRecord(tsOutBuffer + 1, szBuffer);
  const DWORD recordBytes = static_cast<DWORD>(units * sizeof(wchar_t));
  if (size == 0 && dwHighSize == 0) {
    WriteFile(file, tsOutBuffer, sizeof(wByteOrderMark) + recordBytes, &nBytes, nullptr);
  } else {
    WriteFile(file, &wByteOrderMark, sizeof(wByteOrderMark), &nBytes, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, tsOutBuffer + 1, recordBytes, &nBytes, nullptr);
  }
  CloseHandle(file);
}

}  // namespace lq73
