#include <windows.h>

#include "core/load_setup.h"

// Loading never fails; only process attach does anything.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) lq73::ProcessAttachSetup();
  return TRUE;
}
