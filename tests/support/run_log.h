// RunLog: reads UvcLq73Run.log of a folder as raw bytes and parses it
// strictly into records: a malformed or partial record is an error, not
// something to skip.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uvclq73::test {

struct LogRecord {
  std::wstring timestamp;  // "2024年01月05日 09:07:03"
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::wstring message;
};

class RunLog {
 public:
  static constexpr const wchar_t *kName = L"UvcLq73Run.log";

  // Reads <dir>\UvcLq73Run.log now; a missing file reads as empty.
  explicit RunLog(const std::wstring &dir);
  static RunLog fromFile(const std::wstring &path);
  // Parses bytes as if they were a log file (name for messages only).
  static RunLog fromBytes(std::vector<uint8_t> bytes, const std::wstring &name);

  const std::wstring &path() const { return path_; }
  bool exists() const { return exists_; }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  bool hasBom() const;

  // Parses the whole file; on failure returns false and says where in error.
  bool parse(std::vector<LogRecord> &records, std::string &error) const;
  // The messages of a well-formed file; adds a gtest failure otherwise.
  std::vector<std::wstring> messages() const;
  std::vector<LogRecord> records() const;

 private:
  RunLog() = default;
  void read();
  std::wstring path_;
  bool exists_ = false;
  std::vector<uint8_t> bytes_;
};

// SYSTEMTIME to seconds, for "this record was written between a and b".
int64_t secondsOf(int year, int month, int day, int hour, int minute, int second);
int64_t secondsOf(const SYSTEMTIME &t);
int64_t secondsOf(const LogRecord &r);

}  // namespace uvclq73::test
