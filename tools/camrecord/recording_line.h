// recording_line.h - the lines of a camera recording (docs/recording.md), as
// the recorder writes them and the simulated camera reads them back: each
// line is its content, " ~", eight hex digits of the content's FNV-1a hash
// and CR LF, so a cut or altered line shows.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace uvclq73::camrecord {

constexpr const char *kMagic = "lq73-camera-recording";
constexpr int kFormatVersion = 1;
constexpr size_t kMaxLine = 512;  // content, without the seal

inline uint32_t lineHash(const char *content, size_t n) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    hash ^= uint8_t(content[i]);
    hash *= 16777619u;
  }
  return hash;
}

// Writes content with its seal into out; returns the length written.
inline size_t sealLine(const char *content, char *out, size_t outSize) {
  size_t n = strlen(content);
  if (n + 13 > outSize) n = outSize - 13;
  snprintf(out, outSize, "%.*s ~%08X\r\n", int(n), content, lineHash(content, n));
  return n + 12;
}

// The content of a sealed line (without its line end), or false when the
// seal is missing or does not match.
inline bool openLine(const char *line, size_t n, size_t &contentLength) {
  if (n < 10 || line[n - 10] != ' ' || line[n - 9] != '~') return false;
  uint32_t sealed = 0;
  for (size_t i = n - 8; i < n; ++i) {
    const char c = line[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    sealed = sealed << 4 | uint32_t(digit);
  }
  contentLength = n - 10;
  return lineHash(line, contentLength) == sealed;
}

// The mutex that every writer of the recording at path holds while it
// appends a line: one per file, whatever the spelling of its path.
inline void writersMutexName(const wchar_t *path, wchar_t (&name)[64]) {
  uint32_t hash = 2166136261u;
  for (const wchar_t *p = path; *p; ++p) {
    hash ^= uint32_t(towupper(wint_t(*p)));
    hash *= 16777619u;
  }
  swprintf(name, 64, L"Local\\lq73-recording-%08X", hash);
}

}  // namespace uvclq73::camrecord
