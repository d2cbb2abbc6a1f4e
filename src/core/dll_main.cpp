#include <windows.h>

#include "caminterface/cam_interface.h"
#include "core/load_setup.h"

// Loading never fails. Process attach records the log directory and the
// platform report; a detach by FreeLibrary (reserved null) gives back the
// interface library that a failed open left loaded. At process exit
// (reserved non-null) nothing is released: other threads are gone and the
// process's modules go with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) uvclq73::lib::processAttachSetup();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
    uvclq73::lib::caminterface::releaseAtUnload();
  return TRUE;
}
