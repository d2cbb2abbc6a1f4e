// camsim_profile.cpp - a camera recording read as the simulated camera's
// profile (camsim_profile.h). Nothing of a recording is used unless all of
// it reads: every line sealed and whole, every session ended, a format
// version this reader knows.
#include "camsim_profile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "recording_line.h"

namespace uvclq73::sim {
namespace {

constexpr LONGLONG kMaxRecordingBytes = 256LL << 20;
constexpr uint32_t kMaxSessions = 64;  // open at once (processes appending together)

bool push(Outcomes &list, const Outcome &o) {
  if (list.count == list.capacity) {
    const uint32_t capacity = list.capacity ? list.capacity * 2 : 64;
    void *grown = list.items
                      ? HeapReAlloc(GetProcessHeap(), 0, list.items, capacity * sizeof(Outcome))
                      : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(Outcome));
    if (!grown) return false;
    list.items = static_cast<Outcome *>(grown);
    list.capacity = capacity;
  }
  list.items[list.count++] = o;
  return true;
}

void release(Outcomes &list) {
  if (list.items) HeapFree(GetProcessHeap(), 0, list.items);
  list = Outcomes{};
}

// One line's content and its words: "kind key=value key=value".
struct Line {
  const char *text;
  size_t length;
  char missing[16];  // the first field asked for and not readable

  // The value of key, or null (and noted as missing).
  const char *value(const char *key, size_t &n) {
    const size_t keyLength = strlen(key);
    for (size_t i = 0; i + keyLength + 1 < length; ++i) {
      if (text[i] != ' ' || strncmp(text + i + 1, key, keyLength) != 0 ||
          text[i + 1 + keyLength] != '=')
        continue;
      const char *start = text + i + 2 + keyLength;
      n = 0;
      while (start + n < text + length && start[n] != ' ') ++n;
      return start;
    }
    noteMissing(key);
    return nullptr;
  }
  void noteMissing(const char *key) {
    if (missing[0] == 0) snprintf(missing, sizeof missing, "%s", key);
  }
  bool number(const char *key, int base, long long &out) {
    size_t n = 0;
    const char *v = value(key, n);
    char digits[24];
    if (!v || n == 0 || n >= sizeof digits) {
      if (v) noteMissing(key);
      return false;
    }
    memcpy(digits, v, n);
    digits[n] = 0;
    char *end = nullptr;
    out = strtoll(digits, &end, base);
    if (*end != 0) noteMissing(key);
    return *end == 0;
  }
  // A buffer: "-" for none, else hex bytes, "+" when the recorder cut it.
  // Only the first max bytes are kept; size is how many there were.
  bool bytes(const char *key, uint8_t *out, size_t max, size_t &size) {
    size_t n = 0;
    const char *v = value(key, n);
    size = 0;
    if (!v) return false;
    if (n == 1 && v[0] == '-') return true;
    if (n > 0 && v[n - 1] == '+') --n;
    if (n % 2 != 0) {
      noteMissing(key);
      return false;
    }
    for (size_t i = 0; i < n; i += 2) {
      char pair[3] = {v[i], v[i + 1], 0};
      char *end = nullptr;
      const unsigned long b = strtoul(pair, &end, 16);
      if (*end != 0) {
        noteMissing(key);
        return false;
      }
      if (size < max) out[size] = uint8_t(b);
      ++size;
    }
    return true;
  }
  bool is(const char *kind) const {
    const size_t n = strlen(kind);
    return length >= n && strncmp(text, kind, n) == 0 && (length == n || text[n] == ' ');
  }
};

uint32_t get32(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Outcomes *outcomesOf(Profile &p, uint32_t code) {
  for (uint32_t i = 0; i < p.codes; ++i)
    if (p.requests[i].code == code) return &p.requests[i].calls;
  if (p.codes == kProfileMaxCodes) return nullptr;
  p.requests[p.codes].code = code;
  return &p.requests[p.codes++].calls;
}

bool anySucceeded(const Outcomes &list) {
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.items[i].ok) return true;
  return false;
}

enum class Read { Ok, BadField, TooMany, NoMemory };

// One call line into the profile.
Read readCall(Line &line, Profile &p) {
  long long result = 0, error = 0, us = 0;
  if (!line.number("result", 10, result) || !line.number("error", 10, error) ||
      !line.number("us", 10, us))
    return Read::BadField;
  Outcome o = {1, uint32_t(error), uint32_t(us / 1000)};
  if (line.is("open")) {
    long long vid = 0, pid = 0;
    if (!line.number("vid", 16, vid) || !line.number("pid", 16, pid)) return Read::BadField;
    o.ok = result != -1;
    // The identity that opened; until one did, the identity asked for.
    if (!p.hasIdentity || (o.ok && !anySucceeded(p.opens))) {
      p.hasIdentity = true;
      p.vendorId = uint32_t(vid);
      p.productId = uint32_t(pid);
    }
    return push(p.opens, o) ? Read::Ok : Read::NoMemory;
  }
  if (line.is("reset")) {
    o.ok = result != 0;
    return push(p.resets, o) ? Read::Ok : Read::NoMemory;
  }
  if (line.is("ioctl")) {
    long long code = 0;
    uint8_t out[32];
    size_t size = 0;
    if (!line.number("code", 16, code) || !line.bytes("out", out, sizeof out, size))
      return Read::BadField;
    o.ok = result != 0;
    Outcomes *calls = outcomesOf(p, uint32_t(code));
    if (!calls) return Read::TooMany;
    if (o.ok && !anySucceeded(*calls)) {  // the camera as it was found
      if (code == 0x1002 && size == 32) {
        p.hasDeviceId = true;
        memcpy(p.deviceId, out, 32);
      } else if (code == 0x1005 && size == 20) {
        p.hasPage = true;
        memcpy(p.page, out, 20);
      } else if (code == 0xE027 && size == 8) {
        p.hasExposure = true;
        p.exposureValue = get32(out);
        p.exposureMode = get32(out + 4);
      } else if (code == 0xA003 && size == 4) {
        p.hasStandbyTime = true;
        p.standbyTime = get32(out);
      }
    }
    return push(*calls, o) ? Read::Ok : Read::NoMemory;
  }
  return Read::Ok;  // close: the simulated camera's own
}

// The process ids of sessions: begun and not ended, or ended by "closed".
struct Pids {
  long long ids[kMaxSessions];
  uint32_t count;
  bool add(long long id) {
    if (count == kMaxSessions) return false;
    ids[count++] = id;
    return true;
  }
  bool remove(long long id) {
    for (uint32_t i = 0; i < count; ++i)
      if (ids[i] == id) {
        ids[i] = ids[--count];
        return true;
      }
    return false;
  }
  bool has(long long id) const {
    for (uint32_t i = 0; i < count; ++i)
      if (ids[i] == id) return true;
    return false;
  }
};

#define CAMSIM_PROBLEM(...) (snprintf(problem, kProfileProblemSize, __VA_ARGS__), false)

bool readText(const char *text, size_t size, Profile &p, char (&problem)[kProfileProblemSize]) {
  const size_t magicLength = strlen(camrecord::kMagic);
  if (size <= magicLength || strncmp(text, camrecord::kMagic, magicLength) != 0 ||
      text[magicLength] != ' ')
    return CAMSIM_PROBLEM("not a camera recording: it does not begin with '%s'", camrecord::kMagic);
  const int version = atoi(text + magicLength + 1);
  if (version > camrecord::kFormatVersion)
    return CAMSIM_PROBLEM(
        "format version %d is newer than this simulated camera reads (%d): use a newer kit to "
        "replay it",
        version, camrecord::kFormatVersion);
  if (version < 1) return CAMSIM_PROBLEM("line 1: no format version");
  if (text[size - 1] != '\n') {
    unsigned lines = 1;
    for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
    return CAMSIM_PROBLEM("line %u: cut short (the recording ends inside it)", lines);
  }

  Pids open = {}, closed = {};
  unsigned number = 0;
  for (size_t start = 0; start < size;) {
    const char *end = static_cast<const char *>(memchr(text + start, '\n', size - start));
    size_t n = size_t(end - (text + start));
    const char *lineText = text + start;
    start += n + 1;
    ++number;
    if (n > 0 && lineText[n - 1] == '\r') --n;
    Line line = {lineText, 0, {}};
    if (!camrecord::openLine(lineText, n, line.length))
      return CAMSIM_PROBLEM("line %u: corrupted (its seal does not match what it says)", number);
    if (number == 1 || line.length == 0 || lineText[0] == '#') continue;
    size_t kindLength = 0;
    while (kindLength < line.length && lineText[kindLength] != ' ') ++kindLength;
    const int kindShown = int(kindLength < 20 ? kindLength : 20);
    Read read = Read::Ok;
    if (line.is("session") || line.is("end")) {
      long long pid = 0;
      if (!line.number("pid", 10, pid)) {
        read = Read::BadField;
      } else if (line.is("session")) {
        if (open.has(pid))
          return CAMSIM_PROBLEM("line %u: process %lld begins a session twice", number, pid);
        if (!open.add(pid)) read = Read::TooMany;
      } else if (!open.remove(pid) && !closed.remove(pid)) {
        return CAMSIM_PROBLEM("line %u: process %lld ends a session it never began", number, pid);
      }
    } else if (line.is("open") || line.is("reset") || line.is("ioctl") || line.is("close")) {
      read = readCall(line, p);
    } else if (line.is("closed")) {
      // Whoever made the recording says it is whole: the sessions still
      // open ended with their processes (a 64-bit host's helper is ended
      // with its host, before it can write its end line).
      for (uint32_t i = 0; i < open.count; ++i) closed.add(open.ids[i]);
      open.count = 0;
    } else if (!line.is("note")) {
      return CAMSIM_PROBLEM("line %u: unknown record '%.*s'", number, kindShown, lineText);
    }
    if (read == Read::BadField)
      return CAMSIM_PROBLEM("line %u: %.*s record without a readable '%s'", number, kindShown,
                            lineText, line.missing);
    if (read == Read::TooMany)
      return CAMSIM_PROBLEM("line %u: more control codes or sessions than a replay keeps", number);
    if (read == Read::NoMemory) return CAMSIM_PROBLEM("line %u: out of memory", number);
  }
  if (open.count > 0)
    return CAMSIM_PROBLEM(
        "cut short: the session of process %lld has no end line (the recording was cut, or that "
        "process ended without unloading cam_interface.dll and nobody closed the recording: "
        "docs/recording.md)",
        open.ids[0]);
  if (p.opens.count == 0) return CAMSIM_PROBLEM("it holds no Cam_OpenDevice call, so no camera");
  return true;
}

#undef CAMSIM_PROBLEM

}  // namespace

void releaseProfile(Profile &profile) {
  release(profile.opens);
  release(profile.resets);
  for (uint32_t i = 0; i < profile.codes; ++i) release(profile.requests[i].calls);
  memset(&profile, 0, sizeof profile);
}

bool readProfile(const wchar_t *path, Profile &profile, char (&problem)[kProfileProblemSize]) {
  problem[0] = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    snprintf(problem, kProfileProblemSize, "cannot open it (error %lu)", GetLastError());
    return false;
  }
  LARGE_INTEGER size = {};
  char *text = nullptr;
  bool read =
      GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxRecordingBytes;
  if (read) {
    text = static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, size_t(size.QuadPart)));
    DWORD got = 0;
    read = text && ReadFile(file, text, DWORD(size.QuadPart), &got, nullptr) &&
           got == DWORD(size.QuadPart);
  }
  CloseHandle(file);
  if (!read) {
    if (text) HeapFree(GetProcessHeap(), 0, text);
    snprintf(problem, kProfileProblemSize, "cannot read it (empty, or too large)");
    return false;
  }
  Profile parsed;
  memset(&parsed, 0, sizeof parsed);
  const bool ok = readText(text, size_t(size.QuadPart), parsed, problem);
  HeapFree(GetProcessHeap(), 0, text);
  if (!ok) {
    releaseProfile(parsed);
    return false;
  }
  releaseProfile(profile);
  profile = parsed;
  return true;
}

const Outcomes *requestsOf(const Profile &profile, uint32_t code) {
  for (uint32_t i = 0; i < profile.codes; ++i)
    if (profile.requests[i].code == code) return &profile.requests[i].calls;
  return nullptr;
}

void applyProfile(CamSimState *s, const Profile &p) {
  if (p.hasIdentity) {
    s->usbVendorId = p.vendorId;
    s->usbProductId = p.productId;
  }
  if (p.hasDeviceId) memcpy(s->deviceId, p.deviceId, sizeof s->deviceId);
  if (p.hasPage) {
    memcpy(s->propertyPage, p.page, sizeof s->propertyPage);
    s->ledLevel = p.page[16];
  }
  if (p.hasExposure) {
    s->exposureValue = p.exposureValue;
    s->exposureMode = p.exposureMode;
  }
  if (p.hasStandbyTime) s->standbyTime = p.standbyTime;
}

}  // namespace uvclq73::sim

namespace {

using uvclq73::sim::Outcome;
using uvclq73::sim::Outcomes;
using uvclq73::sim::Profile;

// This module's profile: read once, then replayed call by call.
struct Replay {
  bool named;    // CAMSIM_PROFILE is set
  bool refused;  // and its recording did not read
  Profile profile;
  uint32_t opens, resets;
  uint32_t requests[uvclq73::sim::kProfileMaxCodes];  // next call of each code
};

INIT_ONCE gOnce = INIT_ONCE_STATIC_INIT;
SRWLOCK gReplayLock = SRWLOCK_INIT;
Replay gReplay;

bool profilePath(wchar_t (&path)[MAX_PATH]) {
  const DWORD n = GetEnvironmentVariableW(L"CAMSIM_PROFILE", path, MAX_PATH);
  return n > 0 && n < MAX_PATH;
}

// Where a user sees it: the program's stderr, the debugger's output, and
// <recording>.refused.txt beside the recording (the 64-bit library's helper,
// where this runs for a 64-bit host, has no console).
void tellRefused(const wchar_t *path, const char *problem) {
  char text[1024];
  snprintf(text, sizeof text,
           "camsim: the recording %ls is refused: %s. The simulated camera does not open.\n", path,
           problem);
  OutputDebugStringA(text);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err != nullptr && err != INVALID_HANDLE_VALUE)
    WriteFile(err, text, DWORD(strlen(text)), &written, nullptr);
  wchar_t note[MAX_PATH];
  if (swprintf(note, MAX_PATH, L"%ls.refused.txt", path) < 0) return;
  HANDLE file = CreateFileW(note, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

BOOL CALLBACK loadReplay(PINIT_ONCE, PVOID, PVOID *) {
  wchar_t path[MAX_PATH];
  if (!profilePath(path)) return TRUE;
  gReplay.named = true;
  char problem[uvclq73::sim::kProfileProblemSize];
  if (!uvclq73::sim::readProfile(path, gReplay.profile, problem)) {
    gReplay.refused = true;
    tellRefused(path, problem);
  }
  return TRUE;
}

Replay &replay() {
  InitOnceExecuteOnce(&gOnce, loadReplay, nullptr, nullptr);
  return gReplay;
}

// The next of a sequence of outcomes; past its end the last one again.
const Outcome *nextOf(const Outcomes &calls, uint32_t &next) {
  if (calls.count == 0) return nullptr;
  const Outcome *o = &calls.items[next < calls.count ? next : calls.count - 1];
  ++next;
  return o;
}

}  // namespace

extern "C" void camsimProfileCamera(CamSimState *s) {
  const Replay &r = replay();
  if (r.named && !r.refused) uvclq73::sim::applyProfile(s, r.profile);
}

extern "C" int camsimProfileNext(uint32_t entry, uint32_t code, uint32_t *lastError,
                                 uint32_t *delayMs) {
  Replay &r = replay();
  *lastError = 0;
  *delayMs = 0;
  if (!r.named) return 0;
  if (r.refused) {
    *lastError = ERROR_BAD_FORMAT;
    return 1;
  }
  const Outcome *o = nullptr;
  AcquireSRWLockExclusive(&gReplayLock);
  if (entry == kCamSimCallOpen) {
    o = nextOf(r.profile.opens, r.opens);
  } else if (entry == kCamSimCallReset) {
    o = nextOf(r.profile.resets, r.resets);
  } else if (entry == kCamSimCallIoctl) {
    for (uint32_t i = 0; i < r.profile.codes && !o; ++i)
      if (r.profile.requests[i].code == code)
        o = nextOf(r.profile.requests[i].calls, r.requests[i]);
  }
  ReleaseSRWLockExclusive(&gReplayLock);
  if (!o) return 0;
  *delayMs = o->delayMs;
  *lastError = o->ok ? 0 : o->lastError;
  return o->ok ? 0 : 1;
}

extern "C" int camsimProfileSection(wchar_t *name, size_t size) {
  wchar_t path[MAX_PATH], full[MAX_PATH];
  if (!profilePath(path)) return 0;
  const DWORD n = GetFullPathNameW(path, MAX_PATH, full, nullptr);
  const wchar_t *p = n > 0 && n < MAX_PATH ? full : path;
  uint32_t hash = 2166136261u;
  for (; *p; ++p) {
    hash ^= uint32_t(towupper(*p));
    hash *= 16777619u;
  }
  swprintf(name, size, L"Local\\camsim-p-%08X-%lu", hash, GetCurrentProcessId());
  return 1;
}

extern "C" void camsimProfileRelease(void) { uvclq73::sim::releaseProfile(gReplay.profile); }
