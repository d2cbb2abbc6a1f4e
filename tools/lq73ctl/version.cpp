#include "version.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace uvclq73::ctl {

const char *toolVersion() { return LQ73CTL_VERSION; }

LibraryVersion loadedLibraryVersion() {
  LibraryVersion result;
  HMODULE library = GetModuleHandleW(L"UvcLq73.dll");
  if (library == nullptr) return result;
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(library, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return result;
  for (const wchar_t *c = path; *c != L'\0'; ++c)
    result.path += *c < 0x80 ? static_cast<char>(*c) : '?';

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return result;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT fixedSize = 0;
  if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) ||
      fixed == nullptr || fixedSize < sizeof *fixed)
    return result;
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  result.version = text;
  return result;
}

}  // namespace uvclq73::ctl
