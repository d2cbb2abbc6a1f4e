// camsim_entry.cpp - the exports of the simulated cam_interface.dll: cdecl,
// undecorated. A variant built with CAMSIM_WITHOUT_<NAME> lacks that entry
// point, to test how the library copes with an incomplete interface; the
// one built with CAMSIM_WITH_HELPER imports camsim_helper.dll.
#include "camsim_internal.h"

#define CAMSIM_EXPORT extern "C" __declspec(dllexport)

#ifndef CAMSIM_WITHOUT_OPEN
CAMSIM_EXPORT int32_t __cdecl Cam_OpenDevice(uint32_t vendorId, uint32_t productId, int32_t third) {
  return camsimOpen(vendorId, productId, third);
}
#endif

#ifndef CAMSIM_WITHOUT_RESET
CAMSIM_EXPORT int32_t __cdecl Cam_ResetDevice(uint32_t vendorId, uint32_t productId) {
  return camsimResetDevice(vendorId, productId);
}
#endif

#ifndef CAMSIM_WITHOUT_IOCTL
CAMSIM_EXPORT int32_t __cdecl Cam_DeviceIOCtrl(int32_t handle, uint32_t code, void *in,
                                               uint32_t inSize, void *out, uint32_t outSize,
                                               uint32_t *bytesReturned) {
  return camsimIoctl(handle, code, in, inSize, out, outSize, bytesReturned);
}
#endif

#ifndef CAMSIM_WITHOUT_CLOSE
CAMSIM_EXPORT int32_t __cdecl Cam_CloseDevice(int32_t handle) { return camsimClose(handle); }
#endif

#ifdef CAMSIM_WITH_HELPER
extern "C" __declspec(dllimport) uint32_t camsimHelperTag(void);
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
#ifdef CAMSIM_WITH_HELPER
  if (reason == DLL_PROCESS_ATTACH && camsimHelperTag() == 0) return FALSE;
#endif
  if (reason == DLL_PROCESS_ATTACH) {
    __atomic_fetch_add(&camsimState()->attaches, 1, __ATOMIC_SEQ_CST);
  } else if (reason == DLL_PROCESS_DETACH) {
    // No lock here: at process exit a killed thread may have held it.
    CamSimState *s = camsimState();
    __atomic_fetch_add(&s->detaches, 1, __ATOMIC_SEQ_CST);
    if (s->inside > 0) __atomic_fetch_add(&s->detachWhileInside, 1, __ATOMIC_SEQ_CST);
    if (reserved == NULL)  // FreeLibrary; at process exit nothing to release
      camsimRelease();
  }
  return TRUE;
}
