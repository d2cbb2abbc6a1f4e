#include <windows.h>

#include "diag/diagnostics.h"
#include "lib64/helper.h"

namespace {

// The platform report of a 64-bit process: the 32-bit helper's own library
// adds its report, of the helper, when the helper starts.
void processAttach(HMODULE module) {
  uvclq73::bridge::setOwnModule(module);
  uvclq73::lib::recordLogDir();
  uvclq73::lib::WriteRunLog(L"This system is X64");
  uvclq73::lib::WriteRunLog(L"Application is a 64-bit process");
}

}  // namespace

// Loading never fails and starts nothing: the helper comes with the first
// call that needs it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    processAttach(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded by FreeLibrary: the helper goes with the library. At process
    // exit the host's job object ends it.
    uvclq73::bridge::endHelper(2000);
  }
  return TRUE;
}
