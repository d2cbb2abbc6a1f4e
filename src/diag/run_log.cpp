#include <direct.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "diag/diagnostics.h"
#include "diag/run_log_format.h"
#include "diag/text_format.h"

namespace uvclq73::lib {

wchar_t szLogDir[kPathUnits] = {};

namespace {

// Full path of the log, or false when the directory leaves it no room (the
// record is then skipped rather than written somewhere else).
bool buildLogFileName(wchar_t (&logFileName)[kPathUnits]) {
  size_t dirLen = wcslen(szLogDir);
  size_t nameLen = wcslen(kLogName);
  if (dirLen + nameLen >= kPathUnits) return false;
  wmemcpy(logFileName, szLogDir, dirLen);
  wmemcpy(logFileName + dirLen, kLogName, nameLen + 1);
  return true;
}

// Composes a whole record into kRecordUnits units; a message too long for it is cut so that the
// record still ends with its empty line. Returns the length in units.
size_t composeRecord(wchar_t *tsOutBuffer, const wchar_t *message) {
  SYSTEMTIME sysTime;
  GetLocalTime(&sysTime);
  int head = _snwprintf(tsOutBuffer, kRecordUnits - 1, kRecordHead, sysTime.wYear, sysTime.wMonth,
                        sysTime.wDay, sysTime.wHour, sysTime.wMinute, sysTime.wSecond);
  constexpr size_t kEndLen = sizeof(kRecordEnd) / sizeof(wchar_t) - 1;
  size_t used = head < 0 ? 0 : static_cast<size_t>(head);
  size_t room = kRecordUnits - 1 - kEndLen - used;
  size_t messageLen = wcslen(message);
  if (messageLen > room) messageLen = room;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the record's end follows
  wmemcpy(tsOutBuffer + used, message, messageLen);
  used += messageLen;
  wmemcpy(tsOutBuffer + used, kRecordEnd, kEndLen + 1);
  return used + kEndLen;
}

// The one budget of waiting a record has, whatever refuses it (a holder
// that does not share the file, the writers' queue, a lock over the writers'
// turn or over the bytes a write needs): kLogAttempts attempts in all,
// kLogRetryMs apart; a wait for the queue counts as the attempts it lasts.
class Patience {
 public:
  // After a refused attempt: false when the budget is spent, otherwise
  // pauses before the next one.
  bool another() {
    if (++attempts_ >= kLogAttempts) return false;
    Sleep(kLogRetryMs);
    return true;
  }
  // What is left of the budget, to wait for in one go.
  DWORD remainingMs() const { return (kLogAttempts - attempts_) * kLogRetryMs; }
  // A wait of ms taken out of the budget, as the attempts it stands for.
  void spent(ULONGLONG ms) {
    const ULONGLONG attempts = (ms + kLogRetryMs - 1) / kLogRetryMs;
    attempts_ = attempts >= kLogAttempts - attempts_ ? kLogAttempts
                                                     : attempts_ + static_cast<unsigned>(attempts);
  }

 private:
  unsigned attempts_ = 0;
};

bool refused(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Opens the log with the given access, shared with its other writers and
// readers, creating it when missing; waits on the record's budget for a
// holder that refuses to share it.
HANDLE openLog(const wchar_t *logFileName, DWORD access, Patience &patience) {
  for (;;) {
    HANDLE file =
        CreateFileW(logFileName, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (!refused(GetLastError()) || !patience.another()) return INVALID_HANDLE_VALUE;
  }
}

// Writes all bytes with one WriteFile; on a handle that may only append,
// the file system places them at the end of the file.
bool writeWhole(HANDLE file, const void *bytes, DWORD count, Patience &patience) {
  for (;;) {
    DWORD written = 0;
    if (WriteFile(file, bytes, count, &written, nullptr)) return written == count;
    if (!refused(GetLastError()) || !patience.another()) return false;
  }
}

// The queue of this log's writers, in every process: a named mutex, which
// hands itself on in the order its waiters came. A try of the writers' turn
// alone lets writers that keep writing take it over and over, while one that
// was refused pauses; the queue keeps every writer's wait for the turn to a
// few records of the others. It is waited for only within the record's
// budget; a writer that cannot have it (no name, no mutex) goes on to the
// turn without it.
class WritersQueue {
 public:
  WritersQueue(const wchar_t *logFileName, Patience &patience) {
    wchar_t name[sizeof(kWritersQueuePrefix) / sizeof(wchar_t) + 16];
    swprintf(name, sizeof(name) / sizeof(wchar_t), L"%ls%016llX", kWritersQueuePrefix,
             pathHash(logFileName));
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (mutex_ == nullptr) return;
    DWORD waited = WaitForSingleObject(mutex_, 0);
    if (waited == WAIT_TIMEOUT) {
      // Only a real wait costs budget: the clock is too coarse for a free queue.
      const ULONGLONG start = GetTickCount64();
      waited = WaitForSingleObject(mutex_, patience.remainingMs());
      patience.spent(GetTickCount64() - start);
    }
    // An abandoned queue (its holder ended within a record) is ours as well.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~WritersQueue() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  WritersQueue(const WritersQueue &) = delete;
  WritersQueue &operator=(const WritersQueue &) = delete;

  // False only when the queue was there but not had within the budget.
  bool passed() const { return held_ || mutex_ == nullptr; }

 private:
  // FNV-1a over the path, letters folded to upper case, as Windows folds
  // them when it compares file names.
  static unsigned long long pathHash(const wchar_t *path) {
    unsigned long long hash = 14695981039346656037ULL;
    for (; *path != L'\0'; ++path) {
      hash = (hash ^ static_cast<unsigned long long>(towupper(*path))) * 1099511628211ULL;
    }
    return hash;
  }
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// The writers' turn: an exclusive lock of one byte far past any real end
// of file, so that a reader is never locked out of the text. It is only
// ever tried, never waited on: a refused try costs one attempt of the
// record's budget.
class WritersTurn {
 public:
  WritersTurn(HANDLE file, Patience &patience) : file_(file) {
    range_.OffsetHigh = kWritersTurnOffsetHigh;
    for (;;) {
      if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &range_)) {
        held_ = true;
        return;
      }
      if (!refused(GetLastError()) || !patience.another()) return;
    }
  }
  ~WritersTurn() {
    if (held_) UnlockFileEx(file_, 0, 1, 0, &range_);
  }
  WritersTurn(const WritersTurn &) = delete;
  WritersTurn &operator=(const WritersTurn &) = delete;

  bool held() const { return held_; }

 private:
  HANDLE file_;
  OVERLAPPED range_ = {};
  bool held_ = false;
};

// Empties a log past the limit, in the writers' turn, through a handle
// that may write (the record's own may only append).
void empty(const wchar_t *logFileName, Patience &patience) {
  HANDLE file = openLog(logFileName, GENERIC_WRITE, patience);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER start = {};
  if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  CloseHandle(file);
}

// The whole 64-bit size; a failed query counts as too large.
LONGLONG sizeOf(HANDLE file) {
  LARGE_INTEGER size = {};
  return GetFileSizeEx(file, &size) ? size.QuadPart : kMaxLogBytes + 1;
}

}  // namespace

void recordLogDir() {
  if (_wgetcwd(szLogDir, kPathUnits) == nullptr) {
    szLogDir[0] = L'\0';
    WriteRunLog(L"can't get Dll path");
  }
}

void WriteRunLog(const wchar_t *format, ...) {
  wchar_t szBuffer[kMessageUnits];
  va_list args;
  va_start(args, format);
  formatTextV(szBuffer, kMessageUnits, format, args);
  va_end(args);

  wchar_t logFileName[kPathUnits];
  if (!buildLogFileName(logFileName)) return;

  wchar_t tsOutBuffer[1 + kRecordUnits];
  tsOutBuffer[0] = kByteOrderMark;
  const size_t units = composeRecord(tsOutBuffer + 1, szBuffer);
  const DWORD recordBytes = static_cast<DWORD>(units) * DWORD{sizeof(wchar_t)};

  Patience patience;
  // Append-only: the record goes to the end of the file, and no write of
  // this handle can reach the bytes already there.
  HANDLE file =
      openLog(logFileName, FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
              patience);
  if (file == INVALID_HANDLE_VALUE) return;
  // Wine places an appended write at the end, but not atomically: two
  // writers at once can overwrite each other. Writers therefore take turns;
  // the size is read in the turn, so that only one of them gives an empty
  // log its mark or empties a full one.
  WritersQueue queue(logFileName, patience);
  if (queue.passed()) {
    WritersTurn turn(file, patience);
    if (turn.held()) {
      const LONGLONG size = sizeOf(file);
      if (size > kMaxLogBytes) {
        // Emptied rather than deleted, so that a writer already holding the
        // log open goes on into the fresh log; the record is lost.
        empty(logFileName, patience);
      } else if (size == 0) {
        writeWhole(file, tsOutBuffer, recordBytes + DWORD{sizeof(wchar_t)}, patience);
      } else {
        writeWhole(file, tsOutBuffer + 1, recordBytes, patience);
      }
    }
  }
  CloseHandle(file);
}

}  // namespace uvclq73::lib
