#include "caminterface/cam_interface.h"

#include <cwchar>

namespace lq73::caminterface {
namespace {

constexpr wchar_t kInterfaceName[] = L"cam_interface.dll";
SRWLOCK gInterfaceFence = SRWLOCK_INIT;

// Path of cam_interface.dll beside this module, or false when the path does
// not fit or no such file is there.
bool BesideThisModule(wchar_t *path, size_t units) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&LoadInterfaceLibrary), &self))
    return false;
  DWORD len = GetModuleFileNameW(self, path, static_cast<DWORD>(units));
  if (len == 0 || len >= units) return false;
  wchar_t *slash = wcsrchr(path, L'\\');
  if (slash == nullptr) return false;
  size_t dirLen = static_cast<size_t>(slash - path) + 1;
  size_t nameLen = wcslen(kInterfaceName);
  if (dirLen + nameLen >= units) return false;
  wmemcpy(slash + 1, kInterfaceName, nameLen + 1);
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HMODULE LoadInterfaceLibrary() {
  wchar_t path[1024];
  if (BesideThisModule(path, sizeof(path) / sizeof(path[0])))
    return LoadLibraryExW(path, nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  return LoadLibraryExW(kInterfaceName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

SharedUse::SharedUse() { AcquireSRWLockShared(&gInterfaceFence); }
SharedUse::~SharedUse() { ReleaseSRWLockShared(&gInterfaceFence); }
ExclusiveChange::ExclusiveChange() { AcquireSRWLockExclusive(&gInterfaceFence); }
ExclusiveChange::~ExclusiveChange() { ReleaseSRWLockExclusive(&gInterfaceFence); }

}  // namespace lq73::caminterface
