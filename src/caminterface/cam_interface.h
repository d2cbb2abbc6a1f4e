// Binding of cam_interface.dll, the camera's interface library.
//
// Entry points are looked up by name at every use and never kept: the module
// may be unloaded by a close between two calls. A call runs under a shared
// fence and a load or unload under the exclusive one, so that a close never
// unloads the module while another thread is inside it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/device_state.h"

namespace lq73::caminterface {

// Entry points; the caller removes the arguments. 16-bit IDs are passed
// zero-extended to 32 bits.
using Cam_OpenDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId, int32_t zero);
using Cam_ResetDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId);
using Cam_DeviceIOCtrlFn = int32_t(__cdecl *)(int32_t device, uint32_t code, void *in,
                                              uint32_t inSize, void *out, uint32_t outSize,
                                              uint32_t *bytesReturned);
using Cam_CloseDeviceFn = int32_t(__cdecl *)(int32_t device);

// Loads cam_interface.dll from the folder of this library when it is there,
// else through the safe search (application folder, System32, folders the
// host added) – never from the working directory. Returns a new reference or
// null.
HMODULE LoadInterfaceLibrary();

template <class Fn>
Fn Lookup(HMODULE module, const char *name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// Held while an entry point runs.
class SharedUse {
 public:
  SharedUse();
  ~SharedUse();
  SharedUse(const SharedUse &) = delete;
  SharedUse &operator=(const SharedUse &) = delete;
};

// Held while hCamInterface is loaded, replaced or unloaded. It waits for the
// requests under way; the thread holding it must not make one.
class ExclusiveChange {
 public:
  ExclusiveChange();
  ~ExclusiveChange();
  ExclusiveChange(const ExclusiveChange &) = delete;
  ExclusiveChange &operator=(const ExclusiveChange &) = delete;
};

// Looks the entry point up in the loaded library and calls it under the
// shared fence. Returns false, without a call, when it is missing; otherwise
// stores its result and the thread's last-error code read right after it.
template <class Fn, class... Args>
bool CallEntry(const char *name, int32_t &result, DWORD &lastError, Args... args) {
  SharedUse use;
  Fn fn = Lookup<Fn>(hCamInterface.load(), name);
  if (fn == nullptr) return false;
  result = fn(args...);
  lastError = GetLastError();
  return true;
}

}  // namespace lq73::caminterface
