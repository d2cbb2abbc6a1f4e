#include "lq73_library.h"

#include "race_support.h"
#include "test_paths.h"

namespace uvclq73::test {

Lq73Library::~Lq73Library() {
  if (module_) unload();
}

bool Lq73Library::load(const std::wstring &folder) {
  if (module_) unload();
  error_.clear();
  path_ = joinPath(folder.empty() ? exeDir() : folder, kDllName);
  module_ = LoadLibraryW(path_.c_str());
  if (!module_) {
    error_ = "LoadLibraryW(" + narrow(path_) + ") failed, error " + std::to_string(GetLastError());
    return false;
  }
  return uvclq73::lib::resolveExports(module_, *this, [this](const char *name) {
    error_ += std::string(error_.empty() ? "" : ", ") + "no export " + name;
  });
}

bool Lq73Library::unload(DWORD timeoutMs) {
  static_cast<uvclq73::lib::ExportTable &>(*this) = uvclq73::lib::ExportTable();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  DWORD start = GetTickCount();
  while (inProcess()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(2);
  }
  return true;
}

bool Lq73Library::waitUntilClosing(DWORD timeoutMs) {
  int32_t level = 0;
  return pollUntil([&] { return GetLEDValue(&level) != 1; }, timeoutMs);
}

}  // namespace uvclq73::test
