#include "open_handles.h"

#include <winternl.h>

#include <algorithm>

namespace lq73bench {
namespace {

// SystemHandleInformation (16): one entry per open handle of the system.
struct SystemHandleEntry {
  ULONG processId;
  UCHAR objectType;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};
using QuerySystemInformationFn = NTSTATUS(NTAPI *)(ULONG, PVOID, ULONG, PULONG);
using QueryObjectFn = NTSTATUS(NTAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kObjectNameInformation = 1;
constexpr ULONG kObjectTypeInformation = 2;

template <class Fn>
Fn ntdll(const char *name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::string narrowUnicode(const UNICODE_STRING &s) {
  std::string out;
  for (USHORT i = 0; i < s.Length / 2; ++i) {
    wchar_t c = s.Buffer[i];
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return out;
}

// The first field of both answers is a UNICODE_STRING.
std::string queryString(QueryObjectFn query, HANDLE h, ULONG what) {
  alignas(8) char buffer[2048];
  ULONG needed = 0;
  if (query(h, what, buffer, sizeof buffer, &needed) != 0) return std::string();
  return narrowUnicode(*reinterpret_cast<UNICODE_STRING *>(buffer));
}

}  // namespace

std::vector<uintptr_t> handleValues() {
  std::vector<uintptr_t> out;
  auto querySystem = ntdll<QuerySystemInformationFn>("NtQuerySystemInformation");
  if (!querySystem) return out;
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt) {
    ULONG needed = 0;
    if (querySystem(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
      buffer.resize(buffer.size() * 2);  // too small: the table grew
      continue;
    }
    ULONG entries = *reinterpret_cast<ULONG *>(buffer.data());
    auto *entry = reinterpret_cast<SystemHandleEntry *>(buffer.data() + sizeof(ULONG_PTR));
    for (ULONG i = 0; i < entries; ++i)
      if (entry[i].processId == GetCurrentProcessId()) out.push_back(entry[i].handle);
    break;
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<OpenHandle> openHandles() {
  std::vector<OpenHandle> out;
  auto queryObject = ntdll<QueryObjectFn>("NtQueryObject");
  for (uintptr_t value : handleValues()) {
    OpenHandle h;
    h.value = value;
    if (queryObject) {
      HANDLE handle = reinterpret_cast<HANDLE>(value);
      h.type = queryString(queryObject, handle, kObjectTypeInformation);
      h.name = queryString(queryObject, handle, kObjectNameInformation);
    }
    out.push_back(h);
  }
  return out;
}

std::vector<OpenHandle> newHandles(const std::vector<OpenHandle> &before,
                                   const std::vector<OpenHandle> &after) {
  std::vector<OpenHandle> out;
  for (const OpenHandle &h : after) {
    bool known = std::any_of(before.begin(), before.end(),
                             [&](const OpenHandle &b) { return b.value == h.value; });
    if (!known) out.push_back(h);
  }
  return out;
}

}  // namespace lq73bench
