// The run log's file and record format: what WriteRunLog writes, for it and
// for anything that must write the same bytes (the benchmark's bare writer).
#pragma once

#include <windows.h>

namespace uvclq73::lib {

// Appended to the log directory.
constexpr wchar_t kLogName[] = L"\\UvcLq73Run.log";
// A log past this size is emptied by the next record, which is lost with it.
constexpr LONGLONG kMaxLogBytes = 10000000;
// UTF-16 little-endian; only a file found empty in the writers' turn gets
// it, with its first record.
constexpr wchar_t kByteOrderMark = 0xFEFF;
// A whole record, time stamp to closing empty line; a longer message is cut.
constexpr unsigned kRecordUnits = 260;

// "2024年01月05日 09:07:03\r\n〓〓〓〓" – the head of every record, filled from
// the local time: year, month, day, hour, minute, second.
constexpr wchar_t kRecordHead[] =
    L"%2d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d\r\n\u3013\u3013\u3013\u3013";
// After the message: the end of its line and one empty line.
constexpr wchar_t kRecordEnd[] = L"\r\n\r\n";

// Writers, in every process, take turns by an exclusive lock of the one
// byte at this offset (high 32 bits; low 0), far past any real end of file,
// which they only ever try, never wait on.
constexpr DWORD kWritersTurnOffsetHigh = 0x40000000;

// The name of the queue of one log's writers, a mutex in the session's
// namespace: this and 16 hexadecimal digits of a hash of the log's path.
constexpr wchar_t kWritersQueuePrefix[] = L"Local\\UvcLq73RunWriters-";

// What a record waits for at most, for whatever refuses it (a holder that
// does not share the file, a lock over the bytes it needs, another writer's
// turn): kLogAttempts attempts in all, with a pause of kLogRetryMs after each
// refused one but the last, 49 pauses (245 ms) in all; then the record is
// lost.
constexpr unsigned kLogAttempts = 50;
constexpr DWORD kLogRetryMs = 5;

}  // namespace uvclq73::lib
