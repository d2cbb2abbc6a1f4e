// Lq73Library: UvcLq73.dll loaded by full path, with every export resolved by
// its exported name (the entries of uvclq73::lib::ExportTable: lib.OpenDevice(...)),
// so that every test starts from the state at load.
#pragma once

#include <windows.h>

#include <string>

#include "UvcLq73.h"
#include "export_table.h"

namespace uvclq73::test {

class Lq73Library : public uvclq73::lib::ExportTable {
 public:
  static constexpr const wchar_t *kDllName = L"UvcLq73.dll";

  Lq73Library() = default;
  ~Lq73Library();
  Lq73Library(const Lq73Library &) = delete;
  Lq73Library &operator=(const Lq73Library &) = delete;

  // Loads <folder>\UvcLq73.dll (default: the test program's folder) and
  // resolves every export; false, with error(), if any step fails.
  bool load(const std::wstring &folder = std::wstring());
  // FreeLibrary, then waits (bounded) until no UvcLq73.dll is in the process
  // any more: the poller holds a reference until it ends.
  bool unload(DWORD timeoutMs = 5000);
  bool loaded() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }
  const std::wstring &path() const { return path_; }
  const std::string &error() const { return error_; }
  static bool inProcess() { return GetModuleHandleW(kDllName) != nullptr; }
  // Waits (bounded) until a close under way turns requests away:
  // GetLEDValue answers 0 silently then, 1 before.
  bool waitUntilClosing(DWORD timeoutMs = 5000);

 private:
  HMODULE module_ = nullptr;
  std::wstring path_;
  std::string error_;
};

}  // namespace uvclq73::test
