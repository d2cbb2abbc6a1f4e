#include "output.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace uvclq73::ctl {
namespace {

void emit(std::FILE *to, const char *format, va_list args) {
  std::vfprintf(to, format, args);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

void printLine(const char *format, ...) {
  va_list args;
  va_start(args, format);
  emit(stdout, format, args);
  va_end(args);
}

void errorLine(const char *format, ...) {
  std::fputs("lq73ctl: ", stderr);
  va_list args;
  va_start(args, format);
  emit(stderr, format, args);
  va_end(args);
}

void failureLine(bool json, const std::string &text, const std::vector<std::string> &boxes) {
  errorLine("%s", text.c_str());
  if (!json) return;
  std::string list = "[";
  for (const std::string &box : boxes) list += (list.size() > 1 ? "," : "") + jsonString(box);
  printLine("%s", JsonLine().text("error", text).raw("boxes", list + "]").str().c_str());
}

std::string timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
  return buf;
}

std::string isoTimestamp() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  // The offset is what lies between the two readings of the same instant.
  FILETIME utcFile, localFile;
  SystemTimeToFileTime(&utc, &utcFile);
  SystemTimeToFileTime(&local, &localFile);
  const auto ticks = [](const FILETIME &f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  const int64_t minutes = (ticks(localFile) - ticks(utcFile)) / (10000000LL * 60);
  const int64_t away = minutes < 0 ? -minutes : minutes;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%c%02d:%02d", local.wYear,
                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                local.wMilliseconds, minutes < 0 ? '-' : '+', static_cast<int>(away / 60),
                static_cast<int>(away % 60));
  return buf;
}

std::string jsonString(const std::string &value) {
  // Bytes from 0x80 on pass as they are: the texts are UTF-8, as JSON is.
  std::string out = "\"";
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

void JsonLine::writeKey(const char *key) {
  if (body_.size() > 1) body_ += ",";
  body_ += "\"";
  body_ += key;
  body_ += "\":";
}

JsonLine &JsonLine::number(const char *key, int64_t value) {
  writeKey(key);
  body_ += std::to_string(value);
  return *this;
}

JsonLine &JsonLine::decimal(const char *key, double value) {
  writeKey(key);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  body_ += buf;
  return *this;
}

JsonLine &JsonLine::text(const char *key, const std::string &value) {
  writeKey(key);
  body_ += jsonString(value);
  return *this;
}

JsonLine &JsonLine::boolean(const char *key, bool value) {
  writeKey(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonLine &JsonLine::null(const char *key) {
  writeKey(key);
  body_ += "null";
  return *this;
}

JsonLine &JsonLine::raw(const char *key, const std::string &json) {
  writeKey(key);
  body_ += json;
  return *this;
}

}  // namespace uvclq73::ctl
