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

// One JSON object on one line, fields in the order they are added.
class JsonLine {
 public:
  JsonLine &Number(const char *key, int64_t value);
  JsonLine &Text(const char *key, const std::string &value);
  JsonLine &Bool(const char *key, bool value);
  JsonLine &Null(const char *key);
  std::string str() const { return body_ + "}"; }

 private:
  void Key(const char *key);
  std::string body_ = "{";
};

}  // namespace lq73ctl
