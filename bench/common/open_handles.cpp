/*
 * Lists the handles of the current process and puts each into words. The system handle table
 * supplies value, type number and access; ntdll queries then add the type and object name, and
 * detailOf adds state by type. Table and queries are separate steps, so a handle can vanish in
 * between; it stays in the list, marked closed. To find a leak, take one list before and one after
 * the work, compare them with newHandles and print the result with describe.
 */
#include "open_handles.h"

#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "handle_table.h"

namespace uvclq73::bench {
namespace {

using uvclq73::test::SystemHandleEntry;
using QueryObjectFn = NTSTATUS(NTAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using QueryEventFn = NTSTATUS(NTAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kObjectNameInformation = 1;
constexpr ULONG kObjectTypeInformation = 2;

// NtQueryEvent fills this for information class 0, so the order and size of the fields must stay
// as they are.
struct EventBasicInformation {
  ULONG type;  // 0 manual reset (notification), 1 auto reset (synchronization)
  LONG state;
};

// Gives null when ntdll has no such export, so callers test the pointer before using it.
template <class Fn>
Fn ntdll(const char *name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::string narrowUnicode(const UNICODE_STRING &s) {
  std::string out;
  // Length counts bytes, not characters: 8 bytes are 4 characters. The text need not end with a
  // zero, so the loop relies on Length alone.
  for (USHORT i = 0; i < s.Length / 2; ++i) {
    wchar_t c = s.Buffer[i];
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return out;
}

// The first field of both answers is a UNICODE_STRING. False when the
// handle is not (or no longer) open.
bool queryString(QueryObjectFn query, HANDLE h, ULONG what, std::string &out) {
  // The answer holds a UNICODE_STRING whose characters lie further on in the same buffer, so the
  // text is copied out before the buffer goes. The alignment suits the pointer inside that
  // structure.
  alignas(8) char buffer[2048];
  ULONG needed = 0;
  if (query(h, what, buffer, sizeof buffer, &needed) != 0) return false;
  out = narrowUnicode(*reinterpret_cast<UNICODE_STRING *>(buffer));
  return true;
}

// This process's entries of the system handle table, sorted by value.
std::vector<SystemHandleEntry> ownEntries() {
  std::vector<SystemHandleEntry> out;
  uvclq73::test::systemHandlesOf(GetCurrentProcessId(), out);
  std::sort(out.begin(), out.end(), [](const SystemHandleEntry &a, const SystemHandleEntry &b) {
    return a.handle < b.handle;
  });
  return out;
}

std::string hex(unsigned long v) {
  char text[16];
  snprintf(text, sizeof text, "0x%lx", v);
  return text;
}

// What can be read of an open handle beyond its type, without changing the
// object (no waits: they would take a mutex or reset an event).
std::string detailOf(HANDLE h, const std::string &type) {
  if (type == "Thread") {
    DWORD code = 0;
    // Reading the exit code needs a query right that a handle may lack; the state is then left out
    // and only the id is given.
    const bool known = GetExitCodeThread(h, &code) != FALSE;
    return "thread " + std::to_string(GetThreadId(h)) +
           (known ? (code == STILL_ACTIVE ? ", running" : ", ended") : "");
  }
  if (type == "Process") {
    DWORD code = 0;
    const bool known = GetExitCodeProcess(h, &code) != FALSE;
    std::string d = "process " + std::to_string(GetProcessId(h));
    if (known) d += code == STILL_ACTIVE ? ", running" : ", ended with " + hex(code);
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(h, 0, image, &size)) {
      const wchar_t *base = wcsrchr(image, L'\\');
      d += ", ";
      // Only the file name is kept, so C:\tools\a.exe gives "a.exe". Characters outside printable
      // ASCII become question marks.
      for (const wchar_t *p = base ? base + 1 : image; *p; ++p)
        d += (*p >= 32 && *p < 127) ? static_cast<char>(*p) : '?';
    }
    return d;
  }
  if (type == "File") {
    switch (GetFileType(h)) {
      case FILE_TYPE_PIPE:
        return "pipe";
      case FILE_TYPE_DISK:
        return "disk file";
      case FILE_TYPE_CHAR:
        return "character device";
      default:
        return std::string();
    }
  }
  if (type == "Event") {
    auto queryEvent = ntdll<QueryEventFn>("NtQueryEvent");
    EventBasicInformation info = {};
    if (queryEvent && queryEvent(h, 0, &info, sizeof info, nullptr) == 0)
      return std::string(info.type ? "auto reset" : "manual reset") +
             (info.state ? ", set" : ", not set");
  }
  return std::string();
}

}  // namespace

std::vector<uintptr_t> handleValues() {
  std::vector<uintptr_t> out;
  for (const SystemHandleEntry &e : ownEntries()) out.push_back(e.handle);
  return out;
}

std::vector<OpenHandle> openHandles() {
  std::vector<OpenHandle> out;
  // If this lookup fails, every entry below comes out as closed, because no type can be read.
  auto queryObject = ntdll<QueryObjectFn>("NtQueryObject");
  // Type names by the table's type number, from the handles that answered.
  std::map<unsigned, std::string> typeNames;
  for (const SystemHandleEntry &e : ownEntries()) {
    OpenHandle h;
    h.value = e.handle;
    h.typeIndex = e.objectType;
    h.access = e.access;
    HANDLE handle = reinterpret_cast<HANDLE>(h.value);
    // There is no direct test for a closed handle: a failed type query is what sets the flag.
    h.closed =
        queryObject == nullptr || !queryString(queryObject, handle, kObjectTypeInformation, h.type);
    if (!h.closed) {
      typeNames[h.typeIndex] = h.type;
      // The result is not checked, because the type query has already shown the handle open;
      // without an answer the name just stays empty.
      queryString(queryObject, handle, kObjectNameInformation, h.name);
      h.detail = detailOf(handle, h.type);
    }
    out.push_back(h);
  }
  // Needs its own pass, because the handle that supplies the type name may come later in the
  // table. If 0x10 was closed with type number 5 and 0x40 answered "Event" for number 5, 0x10
  // becomes "Event" here.
  for (OpenHandle &h : out)
    if (h.closed && typeNames.count(h.typeIndex)) h.type = typeNames[h.typeIndex];
  return out;
}

std::vector<OpenHandle> newHandles(const std::vector<OpenHandle> &before,
                                   const std::vector<OpenHandle> &after) {
  std::vector<OpenHandle> out;
  for (const OpenHandle &h : after) {
    if (h.closed) continue;
    // Windows reuses handle values, so the type number is compared too: 0x48 as an event before
    // and a thread after counts as new. An entry closed in the earlier list does not count as
    // known.
    bool known = std::any_of(before.begin(), before.end(), [&](const OpenHandle &b) {
      return !b.closed && b.value == h.value && b.typeIndex == h.typeIndex;
    });
    if (!known) out.push_back(h);
  }
  return out;
}

size_t openCount(const std::vector<OpenHandle> &handles) {
  return static_cast<size_t>(
      std::count_if(handles.begin(), handles.end(), [](const OpenHandle &h) { return !h.closed; }));
}

std::string describe(const OpenHandle &h) {
  std::string d = hex(static_cast<unsigned long>(h.value)) + " ";
  if (!h.type.empty())
    d += h.type;
  else if (h.access == SYNCHRONIZE)
    // Wine names no type for a thread's message queue: one per thread that
    // showed a box, made a window or sent to one, kept until the thread ends.
    d += "type #" + std::to_string(h.typeIndex) + " without a name (a message queue?)";
  else
    d += "type #" + std::to_string(h.typeIndex) + " without a name";
  if (!h.name.empty()) d += " \"" + h.name + "\"";
  if (!h.detail.empty()) d += " (" + h.detail + ")";
  d += " access " + hex(h.access);
  if (h.closed) d += ", closed while it was read";
  return d;
}

}  // namespace uvclq73::bench
