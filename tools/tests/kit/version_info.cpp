// kit_version_info.exe FILE...: prints each file's version block as the
// kit test compares it, one line a file, the fields separated by '|':
//   file, fixed file version, FileVersion, ProductVersion, LegalCopyright,
//   OriginalFilename, FileDescription
// Exit 1 when a file has no version block.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const wchar_t *stringValue(const std::vector<unsigned char> &block, const wchar_t *name) {
  wchar_t path[128];
  _snwprintf(path, 127, L"\\StringFileInfo\\040904B0\\%ls", name);
  path[127] = L'\0';
  void *value = nullptr;
  UINT units = 0;
  if (!VerQueryValueW(block.data(), path, &value, &units) || value == nullptr) return L"";
  return static_cast<const wchar_t *>(value);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[i], &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(argv[i], 0, size, block.data())) {
      wprintf(L"%ls|no version block (error %lu)\n", argv[i], GetLastError());
      rc = 1;
      continue;
    }
    void *fixedPtr = nullptr;
    UINT fixedSize = 0;
    VS_FIXEDFILEINFO fixed = {};
    if (VerQueryValueW(block.data(), L"\\", &fixedPtr, &fixedSize) && fixedSize >= sizeof fixed)
      fixed = *static_cast<const VS_FIXEDFILEINFO *>(fixedPtr);
    wprintf(L"%ls|%lu.%lu.%lu.%lu|%ls|%ls|%ls|%ls|%ls\n", argv[i], HIWORD(fixed.dwFileVersionMS),
            LOWORD(fixed.dwFileVersionMS), HIWORD(fixed.dwFileVersionLS),
            LOWORD(fixed.dwFileVersionLS), stringValue(block, L"FileVersion"),
            stringValue(block, L"ProductVersion"), stringValue(block, L"LegalCopyright"),
            stringValue(block, L"OriginalFilename"), stringValue(block, L"FileDescription"));
  }
  return rc;
}
