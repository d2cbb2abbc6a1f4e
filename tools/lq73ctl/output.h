// Console output: every line is flushed at once, so that a pipe sees each
// message as it arrives.
#pragma once

#include <cstdint>
#include <string>

namespace lq73ctl {

void Line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ErrorLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Local time as HH:MM:SS.mmm.
std::string Timestamp();
// Local date and time with its UTC offset, ISO 8601:
// 2026-12-30T14:05:09.120+01:00.
std::string IsoTimestamp();

// A string as a JSON string, quotes included.
std::string JsonString(const std::string &value);

// One JSON object on one line, fields in the order they are added.
class JsonLine {
 public:
  JsonLine &Number(const char *key, int64_t value);
  // Three decimals: a duration in milliseconds.
  JsonLine &Decimal(const char *key, double value);
  JsonLine &Text(const char *key, const std::string &value);
  JsonLine &Bool(const char *key, bool value);
  JsonLine &Null(const char *key);
  // Already JSON: an array or object made by the caller.
  JsonLine &Raw(const char *key, const std::string &json);
  std::string str() const { return body_ + "}"; }

 private:
  void Key(const char *key);
  std::string body_ = "{";
};

}  // namespace lq73ctl
