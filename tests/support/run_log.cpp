#include "run_log.h"

#include <gtest/gtest.h>

#include "test_paths.h"

namespace uvclq73::test {
namespace {

constexpr wchar_t kYear = L'\u5E74';   // 年
constexpr wchar_t kMonth = L'\u6708';  // 月
constexpr wchar_t kDay = L'\u65E5';    // 日
constexpr wchar_t kMark = L'\u3013';   // 〓

// Reads `digits` decimal digits at pos (at least `digits` when open-ended).
bool number(const std::wstring &s, size_t &pos, size_t minDigits, size_t maxDigits, int &out) {
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < maxDigits && s[pos] >= L'0' && s[pos] <= L'9')
    out = out * 10 + (s[pos++] - L'0');
  return pos - start >= minDigits;
}

bool literal(const std::wstring &s, size_t &pos, const std::wstring &what) {
  if (s.compare(pos, what.size(), what) != 0) return false;
  pos += what.size();
  return true;
}

}  // namespace

RunLog::RunLog(const std::wstring &dir) : path_(joinPath(dir, kName)) { read(); }

RunLog RunLog::fromFile(const std::wstring &path) {
  RunLog log;
  log.path_ = path;
  log.read();
  return log;
}

RunLog RunLog::fromBytes(std::vector<uint8_t> bytes, const std::wstring &name) {
  RunLog log;
  log.path_ = name;
  log.exists_ = true;
  log.bytes_ = std::move(bytes);
  return log;
}

void RunLog::read() {
  // Shared read/write/delete so that reading never disturbs the library.
  HANDLE f = CreateFileW(path_.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  exists_ = true;
  LARGE_INTEGER size;
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0) {
    bytes_.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ReadFile(f, bytes_.data(), static_cast<DWORD>(bytes_.size()), &got, nullptr);
    bytes_.resize(got);
  }
  CloseHandle(f);
}

bool RunLog::hasBom() const { return bytes_.size() >= 2 && bytes_[0] == 0xFF && bytes_[1] == 0xFE; }

bool RunLog::parse(std::vector<LogRecord> &records, std::string &error) const {
  records.clear();
  if (bytes_.empty()) return true;
  if (!hasBom()) {
    error = "no byte-order mark FF FE at the start";
    return false;
  }
  if (bytes_.size() % 2 != 0) {
    error = "odd byte count " + std::to_string(bytes_.size());
    return false;
  }
  std::wstring s;
  for (size_t i = 2; i < bytes_.size(); i += 2)
    s.push_back(static_cast<wchar_t>(bytes_[i] | (bytes_[i + 1] << 8)));

  size_t pos = 0;
  while (pos < s.size()) {
    const size_t start = pos;
    auto fail = [&](const char *what) {
      error = std::string(what) + " in record " + std::to_string(records.size() + 1) +
              " at character " + std::to_string(pos) + " (record starts at " +
              std::to_string(start) + ")";
      return false;
    };
    LogRecord r;
    // The year is "%2d": a minimum width, so it is printed in full.
    if (!number(s, pos, 2, 6, r.year)) return fail("bad year");
    if (!literal(s, pos, std::wstring(1, kYear))) return fail("missing 年");
    if (!number(s, pos, 2, 2, r.month) || r.month < 1 || r.month > 12) return fail("bad month");
    if (!literal(s, pos, std::wstring(1, kMonth))) return fail("missing 月");
    if (!number(s, pos, 2, 2, r.day) || r.day < 1 || r.day > 31) return fail("bad day");
    if (!literal(s, pos, std::wstring(1, kDay) + L" ")) return fail("missing 日 and blank");
    if (!number(s, pos, 2, 2, r.hour) || r.hour > 23) return fail("bad hour");
    if (!literal(s, pos, L":")) return fail("missing first colon");
    if (!number(s, pos, 2, 2, r.minute) || r.minute > 59) return fail("bad minute");
    if (!literal(s, pos, L":")) return fail("missing second colon");
    if (!number(s, pos, 2, 2, r.second) || r.second > 59) return fail("bad second");
    r.timestamp = s.substr(start, pos - start);
    if (!literal(s, pos, L"\r\n")) return fail("missing CR LF after the time");
    if (!literal(s, pos, std::wstring(4, kMark))) return fail("missing 〓〓〓〓");
    size_t end = s.find(L"\r\n\r\n", pos);
    if (end == std::wstring::npos) return fail("record not ended by CR LF CR LF");
    r.message = s.substr(pos, end - pos);
    if (r.message.find_first_of(L"\r\n") != std::wstring::npos)
      return fail("line break inside the message");
    pos = end + 4;
    records.push_back(r);
  }
  return true;
}

std::vector<LogRecord> RunLog::records() const {
  std::vector<LogRecord> records;
  std::string error;
  if (!parse(records, error)) ADD_FAILURE() << narrow(path_) << ": " << error;
  return records;
}

std::vector<std::wstring> RunLog::messages() const {
  std::vector<std::wstring> out;
  for (const LogRecord &r : records()) out.push_back(r.message);
  return out;
}

int64_t secondsOf(int year, int month, int day, int hour, int minute, int second) {
  // Days from civil, proleptic Gregorian; enough to order two local times.
  int y = year - (month <= 2);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe;
  return days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

int64_t secondsOf(const SYSTEMTIME &t) {
  return secondsOf(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

int64_t secondsOf(const LogRecord &r) {
  return secondsOf(r.year, r.month, r.day, r.hour, r.minute, r.second);
}

}  // namespace uvclq73::test
