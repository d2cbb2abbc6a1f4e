// ImportHook: points one import of a loaded module (its import address
// table entry) at a test's function for the life of the object, so that a
// test can stand between the library and a system call it makes.
#pragma once

#include <windows.h>

namespace lq73test {

class ImportHook {
 public:
  // dll and function as the module imports them ("KERNEL32.dll",
  // "CreateThread"); installed() is false when the module has no such import.
  ImportHook(HMODULE module, const char *dll, const char *function, void *replacement);
  ~ImportHook();
  ImportHook(const ImportHook &) = delete;
  ImportHook &operator=(const ImportHook &) = delete;
  bool installed() const { return slot_ != nullptr; }
  // The function the import pointed at before.
  void *original() const { return original_; }

 private:
  void **slot_ = nullptr;
  void *original_ = nullptr;
};

}  // namespace lq73test
