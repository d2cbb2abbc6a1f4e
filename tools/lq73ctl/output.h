// Console output: every line is flushed at once, so that a pipe sees each
// message as it arrives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uvclq73::ctl {

void printLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void errorLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A failure the command's own output does not carry: its text on stderr as
// errorLine writes it, and with --json also one object on stdout, so that a
// script that reads stdout always gets JSON:
// {"error":"cannot open the camera: ...","boxes":["three failures ..."]},
// boxes being the texts of the library's boxes raised so far.
void failureLine(bool json, const std::string &text, const std::vector<std::string> &boxes);

// Local time as HH:MM:SS.mmm.
std::string timestamp();
// Local date and time with its UTC offset, ISO 8601:
// 2026-12-30T14:05:09.120+01:00.
std::string isoTimestamp();

// A string as a JSON string, quotes included.
std::string jsonString(const std::string &value);

// One JSON object on one line, fields in the order they are added.
class JsonLine {
 public:
  JsonLine &number(const char *key, int64_t value);
  // Three decimals: a duration in milliseconds.
  JsonLine &decimal(const char *key, double value);
  JsonLine &text(const char *key, const std::string &value);
  JsonLine &boolean(const char *key, bool value);
  JsonLine &null(const char *key);
  // Already JSON: an array or object made by the caller.
  JsonLine &raw(const char *key, const std::string &json);
  std::string str() const { return body_ + "}"; }

 private:
  void writeKey(const char *key);
  std::string body_ = "{";
};

}  // namespace uvclq73::ctl
