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

#include <set>
#include <utility>

#include "recording_line.h"

namespace uvclq73::sim {
namespace {

constexpr LONGLONG kMaxRecordingBytes = 256LL << 20;

struct Field {
  std::string key, value;
};

std::vector<Field> splitFields(const std::string &content) {
  std::vector<Field> fields;
  size_t at = content.find(' ');
  while (at != std::string::npos) {
    const size_t start = at + 1;
    at = content.find(' ', start);
    const std::string word = content.substr(start, at == std::string::npos ? at : at - start);
    const size_t eq = word.find('=');
    if (eq == std::string::npos)
      fields.push_back({word, ""});
    else
      fields.push_back({word.substr(0, eq), word.substr(eq + 1)});
  }
  return fields;
}

struct Reader {
  std::vector<Field> fields;
  std::string missing;  // the first key asked for and not there

  const std::string *find(const char *key) {
    for (const Field &f : fields)
      if (f.key == key) return &f.value;
    if (missing.empty()) missing = key;
    return nullptr;
  }
  // A number: decimal, or hex for keys the format writes in hex.
  bool number(const char *key, int base, long long &value) {
    const std::string *text = find(key);
    if (!text || text->empty()) return false;
    char *end = nullptr;
    value = strtoll(text->c_str(), &end, base);
    if (*end != '\0') {
      missing = key;
      return false;
    }
    return true;
  }
  // A buffer: "-" for none, else hex bytes, "+" when the recorder cut it.
  bool bytes(const char *key, std::vector<uint8_t> &out, bool &absent) {
    const std::string *text = find(key);
    if (!text) return false;
    absent = *text == "-";
    out.clear();
    if (absent) return true;
    std::string hex = *text;
    if (!hex.empty() && hex.back() == '+') hex.pop_back();
    if (hex.size() % 2 != 0) {
      missing = key;
      return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
      char pair[3] = {hex[i], hex[i + 1], 0};
      char *end = nullptr;
      out.push_back(uint8_t(strtoul(pair, &end, 16)));
      if (*end != '\0') {
        missing = key;
        return false;
      }
    }
    return true;
  }
};

uint32_t get32(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<Outcome> &outcomesOf(Profile &p, uint32_t code) {
  for (CodeOutcomes &c : p.requests)
    if (c.code == code) return c.calls;
  p.requests.push_back({code, {}});
  return p.requests.back().calls;
}

// One call line into the profile; false when a field is missing or bad.
bool readCall(const std::string &kind, Reader &r, Profile &p) {
  long long result = 0, error = 0, us = 0;
  if (!r.number("result", 10, result) || !r.number("error", 10, error) || !r.number("us", 10, us))
    return false;
  Outcome o;
  o.lastError = uint32_t(error);
  o.delayMs = uint32_t(us / 1000);
  if (kind == "open") {
    long long vid = 0, pid = 0;
    if (!r.number("vid", 16, vid) || !r.number("pid", 16, pid)) return false;
    o.ok = result != -1;
    // The identity that opened; until one did, the identity asked for.
    bool opened = false;
    for (const Outcome &earlier : p.opens) opened = opened || earlier.ok;
    if (!p.hasIdentity || (o.ok && !opened)) {
      p.hasIdentity = true;
      p.vendorId = uint32_t(vid);
      p.productId = uint32_t(pid);
    }
    p.opens.push_back(o);
  } else if (kind == "reset") {
    o.ok = result != 0;
    p.resets.push_back(o);
  } else if (kind == "ioctl") {
    long long code = 0;
    std::vector<uint8_t> out;
    bool absent = false;
    if (!r.number("code", 16, code) || !r.bytes("out", out, absent)) return false;
    o.ok = result != 0;
    std::vector<Outcome> &calls = outcomesOf(p, uint32_t(code));
    if (o.ok) {
      const bool first = [&] {
        for (const Outcome &earlier : calls)
          if (earlier.ok) return false;
        return true;
      }();
      if (first && code == 0x1002 && out.size() == 32) {
        p.hasDeviceId = true;
        memcpy(p.deviceId, out.data(), 32);
      } else if (first && code == 0x1005 && out.size() == 20) {
        p.hasPage = true;
        memcpy(p.page, out.data(), 20);
      } else if (first && code == 0xE027 && out.size() == 8) {
        p.hasExposure = true;
        p.exposureValue = get32(out.data());
        p.exposureMode = get32(out.data() + 4);
      } else if (first && code == 0xA003 && out.size() == 4) {
        p.hasStandbyTime = true;
        p.standbyTime = get32(out.data());
      }
    }
    calls.push_back(o);
  }  // close: the simulated camera's own
  return true;
}

std::string lineText(size_t number) { return "line " + std::to_string(number) + ": "; }

bool readText(const std::string &text, Profile &p, std::string &problem) {
  const std::string magic = std::string(camrecord::kMagic) + " ";
  if (text.compare(0, magic.size(), magic) != 0) {
    problem =
        std::string("not a camera recording: it does not begin with '") + camrecord::kMagic + "'";
    return false;
  }
  const int version = atoi(text.c_str() + magic.size());
  if (version > camrecord::kFormatVersion) {
    problem = "format version " + std::to_string(version) +
              " is newer than this simulated camera reads (" +
              std::to_string(camrecord::kFormatVersion) + "): use a newer kit to replay it";
    return false;
  }
  if (version < 1) {
    problem = "line 1: no format version";
    return false;
  }
  if (text.empty() || text.back() != '\n') {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    problem = lineText(lines) + "cut short (the recording ends inside it)";
    return false;
  }

  std::set<std::string> sessions;  // pids of sessions begun, not yet ended
  std::set<std::string> closed;    // of sessions a closed line ended
  size_t number = 0, start = 0;
  while (start < text.size()) {
    const size_t stop = text.find('\n', start);
    size_t n = stop - start;
    if (n > 0 && text[start + n - 1] == '\r') --n;
    const std::string line = text.substr(start, n);
    start = stop + 1;
    ++number;
    size_t length = 0;
    if (!camrecord::openLine(line.data(), line.size(), length)) {
      problem = lineText(number) + "corrupted (its seal does not match what it says)";
      return false;
    }
    const std::string content = line.substr(0, length);
    if (number == 1 || content.empty() || content[0] == '#') continue;
    const std::string kind = content.substr(0, content.find(' '));
    Reader r{splitFields(content), {}};
    bool ok = true;
    if (kind == "session" || kind == "end") {
      const std::string *pid = r.find("pid");
      ok = pid != nullptr;
      if (ok && kind == "session" && !sessions.insert(*pid).second) {
        problem = lineText(number) + "process " + *pid + " begins a session twice";
        return false;
      }
      if (ok && kind == "end" && sessions.erase(*pid) == 0 && closed.erase(*pid) == 0) {
        problem = lineText(number) + "process " + *pid + " ends a session it never began";
        return false;
      }
    } else if (kind == "open" || kind == "reset" || kind == "ioctl" || kind == "close") {
      ok = readCall(kind, r, p);
    } else if (kind == "closed") {
      // Whoever made the recording says it is whole: the sessions still
      // open ended with their processes (a 64-bit host's helper is ended
      // with its host, before it can write its end line).
      closed.insert(sessions.begin(), sessions.end());
      sessions.clear();
    } else if (kind != "note") {
      problem = lineText(number) + "unknown record '" + kind + "'";
      return false;
    }
    if (!ok) {
      problem = lineText(number) + kind + " record without a readable '" + r.missing + "'";
      return false;
    }
  }
  if (!sessions.empty()) {
    problem = "cut short: the session of process " + *sessions.begin() +
              " has no end line (the recording was cut, or that process ended without "
              "unloading cam_interface.dll and nobody closed the recording: docs/recording.md)";
    return false;
  }
  if (p.opens.empty()) {
    problem = "it holds no Cam_OpenDevice call, so no camera";
    return false;
  }
  return true;
}

}  // namespace

bool readProfile(const wchar_t *path, Profile &profile, std::string &problem) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    problem = "cannot open it (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  LARGE_INTEGER size = {};
  std::string text;
  bool read = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxRecordingBytes;
  if (read) {
    text.resize(size_t(size.QuadPart));
    DWORD got = 0;
    read = text.empty() ||
           (ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr) && got == text.size());
  }
  CloseHandle(file);
  if (!read) {
    problem = "cannot read it";
    return false;
  }
  Profile parsed;
  if (!readText(text, parsed, problem)) return false;
  profile = std::move(parsed);
  return true;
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
using uvclq73::sim::Profile;

// This module's profile: read once, then replayed call by call.
struct Replay {
  bool named = false;    // CAMSIM_PROFILE is set
  bool refused = false;  // and its recording did not read
  Profile profile;
  size_t opens = 0, resets = 0;
  std::vector<size_t> requests;  // next call of each code of profile.requests
};

INIT_ONCE gOnce = INIT_ONCE_STATIC_INIT;
SRWLOCK gReplayLock = SRWLOCK_INIT;
Replay *gReplay;

bool profilePath(wchar_t (&path)[MAX_PATH]) {
  const DWORD n = GetEnvironmentVariableW(L"CAMSIM_PROFILE", path, MAX_PATH);
  return n > 0 && n < MAX_PATH;
}

// Where a user sees it: the program's stderr, the debugger's output, and
// <recording>.refused.txt beside the recording (the 64-bit library's helper,
// where this runs for a 64-bit host, has no console).
void tellRefused(const wchar_t *path, const std::string &problem) {
  char text[1024];
  snprintf(text, sizeof text,
           "camsim: the recording %ls is refused: %s. The simulated camera does not open.\n", path,
           problem.c_str());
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
  gReplay = new Replay;
  wchar_t path[MAX_PATH];
  if (!profilePath(path)) return TRUE;
  gReplay->named = true;
  std::string problem;
  if (!uvclq73::sim::readProfile(path, gReplay->profile, problem)) {
    gReplay->refused = true;
    tellRefused(path, problem);
  }
  gReplay->requests.assign(gReplay->profile.requests.size(), 0);
  return TRUE;
}

Replay &replay() {
  InitOnceExecuteOnce(&gOnce, loadReplay, nullptr, nullptr);
  return *gReplay;
}

// The next of a sequence of outcomes; past its end the last one again.
const Outcome *nextOf(const std::vector<Outcome> &calls, size_t &next) {
  if (calls.empty()) return nullptr;
  const Outcome *o = &calls[next < calls.size() ? next : calls.size() - 1];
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
    for (size_t i = 0; i < r.profile.requests.size() && !o; ++i)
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
