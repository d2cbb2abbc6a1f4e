#include <windows.h>

#include "diag/diagnostics.h"
#include "lib64/helper.h"

namespace {

// The platform report of a 64-bit process: the 32-bit helper's own library
// adds its report, of the helper, when the helper starts.
void ProcessAttach(HMODULE module) {
  lq73bridge::SetOwnModule(module);
  lq73::RecordLogDir();
  lq73::WriteRunLog(L"This system is X64");
  lq73::WriteRunLog(L"Application is a 64-bit process");
}

}  // namespace

// Loading never fails and starts nothing: the helper comes with the first
// call that needs it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ProcessAttach(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded by FreeLibrary: the helper goes with the library. At process
    // exit the host's job object ends it.
    lq73bridge::EndHelper(2000);
  }
  return TRUE;
}
