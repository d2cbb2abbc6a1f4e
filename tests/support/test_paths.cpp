#include "test_paths.h"

#include <atomic>
#include <vector>

namespace uvclq73::test {

std::wstring exeDir() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::wstring joinPath(const std::wstring &dir, const std::wstring &name) {
  if (dir.empty()) return name;
  wchar_t last = dir.back();
  if (last == L'\\' || last == L'/') return dir + name;
  return dir + L"\\" + name;
}

std::wstring makeTempDir(const wchar_t *tag) {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  for (;;) {
    wchar_t name[64];
    swprintf(name, 64, L"%ls-%lu-%u", tag, GetCurrentProcessId(), counter++);
    std::wstring dir = joinPath(base, name);
    if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
}

// The \\?\ form lifts the MAX_PATH limit for the deep folders of the
// long-working-directory tests.
static std::wstring extended(const std::wstring &path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // \\?\ paths are taken literally: resolve "..", "." and "/" first.
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  if (full.size() < 2 || full[1] != L':') return full;
  return L"\\\\?\\" + full;
}

bool removeTree(const std::wstring &dir) {
  std::wstring root = extended(dir);
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(joinPath(root, L"*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = joinPath(root, name);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  return RemoveDirectoryW(root.c_str()) != 0;
}

bool fileExists(const std::wstring &path) {
  return GetFileAttributesW(extended(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool copyFile(const std::wstring &from, const std::wstring &to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

std::string narrow(const std::wstring &text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace uvclq73::test
