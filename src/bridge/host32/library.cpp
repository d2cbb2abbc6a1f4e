#include "host32/library.h"

#include <cwchar>

namespace uvclq73::bridge::host32 {

bool loadLibrary32(Library &lib) {
  // Only the file beside the helper: never the working directory or PATH.
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return false;
  wchar_t *slash = wcsrchr(path, L'\\');
  if (slash == nullptr) return false;
  constexpr wchar_t kName[] = L"UvcLq73.dll";
  if (static_cast<size_t>(slash + 1 - path) + wcslen(kName) >= MAX_PATH * 2) return false;
  wcscpy(slash + 1, kName);

  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return false;
  const bool ok = uvclq73::lib::resolveExports(module, lib, [](const char *) {});
  if (!ok) SetLastError(ERROR_PROC_NOT_FOUND);
  return ok;
}

}  // namespace uvclq73::bridge::host32
