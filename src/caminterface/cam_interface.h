// Binding of cam_interface.dll, the camera's interface library, and the two
// words it guards: the loaded module and the open camera's device handle.
//
// The four entry points are resolved once, when the module is loaded, and
// dropped when it is unloaded: the module cannot change under a call, since
// a call runs under a shared fence and a load or unload under the exclusive
// one, so a close never unloads the module while another thread is inside.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace lq73 {

constexpr int32_t kNoDevice = -1;

// Handle from Cam_OpenDevice; kNoDevice when no camera is open.
extern std::atomic<int32_t> hDevice;
// The loaded cam_interface.dll; null when not loaded.
extern std::atomic<HMODULE> hCamInterface;

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<HMODULE>) == 4 && std::atomic<HMODULE>::is_always_lock_free);

inline bool DeviceIsOpen() { return hDevice.load() != kNoDevice; }

}  // namespace lq73

namespace lq73::caminterface {

// Entry points; the caller removes the arguments. 16-bit IDs are passed
// zero-extended to 32 bits.
using Cam_OpenDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId, int32_t zero);
using Cam_ResetDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId);
using Cam_DeviceIOCtrlFn = int32_t(__cdecl *)(int32_t device, uint32_t code, void *in,
                                              uint32_t inSize, void *out, uint32_t outSize,
                                              uint32_t *bytesReturned);
using Cam_CloseDeviceFn = int32_t(__cdecl *)(int32_t device);

// The entry points of the loaded module, each null when the module lacks it
// or none is loaded. Read under SharedUse or ExclusiveChange.
extern std::atomic<Cam_OpenDeviceFn> pfnOpenDevice;
extern std::atomic<Cam_ResetDeviceFn> pfnResetDevice;
extern std::atomic<Cam_DeviceIOCtrlFn> pfnDeviceIOCtrl;
extern std::atomic<Cam_CloseDeviceFn> pfnCloseDevice;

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

// Loads cam_interface.dll from the folder of this library when it is there,
// else through the safe search (application folder, System32, folders the
// host added) – never from the working directory – into hCamInterface,
// releasing the reference held before, and resolves its entry points.
// Returns the module, or null when the load failed. Under ExclusiveChange.
HMODULE LoadInterface();

// Drops the entry points and releases the module. Under ExclusiveChange.
void UnloadInterface();

// Calls the entry point *slot under the shared fence. Returns false, without
// a call, when it is missing; otherwise stores its result and the thread's
// last-error code read right after it.
template <class Fn, class... Args>
bool CallEntry(std::atomic<Fn> &slot, int32_t &result, DWORD &lastError, Args... args) {
  SharedUse use;
  Fn fn = slot.load();
  if (fn == nullptr) return false;
  result = fn(args...);
  lastError = GetLastError();
  return true;
}

}  // namespace lq73::caminterface
