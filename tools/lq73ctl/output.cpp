#include "output.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace lq73ctl {
namespace {

void Emit(std::FILE *to, const char *format, va_list args) {
  std::vfprintf(to, format, args);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

void Line(const char *format, ...) {
  va_list args;
  va_start(args, format);
  Emit(stdout, format, args);
  va_end(args);
}

void ErrorLine(const char *format, ...) {
  std::fputs("lq73ctl: ", stderr);
  va_list args;
  va_start(args, format);
  Emit(stderr, format, args);
  va_end(args);
}

std::string Timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
  return buf;
}

void JsonLine::Key(const char *key) {
  if (body_.size() > 1) body_ += ",";
  body_ += "\"";
  body_ += key;
  body_ += "\":";
}

JsonLine &JsonLine::Number(const char *key, int64_t value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonLine &JsonLine::Text(const char *key, const std::string &value) {
  Key(key);
  body_ += "\"";
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      body_ += '\\';
      body_ += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      body_ += esc;
    } else {
      body_ += ch;
    }
  }
  body_ += "\"";
  return *this;
}

JsonLine &JsonLine::Bool(const char *key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonLine &JsonLine::Null(const char *key) {
  Key(key);
  body_ += "null";
  return *this;
}

}  // namespace lq73ctl
