#include "caminterface/cam_interface.h"

#include <cwchar>

#include "common/srw_guard.h"

namespace uvclq73::lib::caminterface {

using common::ExclusiveGuard;

namespace {

constexpr wchar_t kInterfaceName[] = L"cam_interface.dll";

SRWLOCK gChangeLock = SRWLOCK_INIT;

// A module reference (and the camera of a close) that is given up while a
// use may still be inside the module: released by whoever finds the count
// at 0 first. gStateLock is held only for a few instructions, never while
// waiting or calling out.
struct Retired {
  HMODULE module;
  CamCloseDeviceFn closeDevice;  // null: no camera to close
  int32_t device;
};
constexpr unsigned kRetiredSlots = 8;
SRWLOCK gStateLock = SRWLOCK_INIT;
Retired gRetired[kRetiredSlots];
unsigned gDraining = 0;  // releases taken out of gRetired and still running

HMODULE loadInterfaceLibrary();

// Path of cam_interface.dll beside this module, or false when the path does
// not fit or no such file is there.
bool besideThisModule(wchar_t *path, size_t units) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&loadInterfaceLibrary), &self))
    return false;
  DWORD len = GetModuleFileNameW(self, path, static_cast<DWORD>(units));
  if (len == 0 || len >= units) return false;
  wchar_t *slash = wcsrchr(path, L'\\');
  if (slash == nullptr) return false;
  size_t dirLen = static_cast<size_t>(slash - path) + 1;
  size_t nameLen = wcslen(kInterfaceName);
  if (dirLen + nameLen >= units) return false;
  wmemcpy(slash + 1, kInterfaceName, nameLen + 1);
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE loadInterfaceLibrary() {
  wchar_t path[1024];
  if (besideThisModule(path, sizeof(path) / sizeof(path[0])))
    return LoadLibraryExW(path, nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  return LoadLibraryExW(kInterfaceName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

template <class Fn>
Fn resolve(HMODULE module, const char *name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

void bind(HMODULE module) {
  gLibrary.camOpenDevice.store(resolve<CamOpenDeviceFn>(module, "Cam_OpenDevice"));
  gLibrary.camResetDevice.store(resolve<CamResetDeviceFn>(module, "Cam_ResetDevice"));
  gLibrary.camDeviceIOCtrl.store(resolve<CamDeviceIOCtrlFn>(module, "Cam_DeviceIOCtrl"));
  gLibrary.camCloseDevice.store(resolve<CamCloseDeviceFn>(module, "Cam_CloseDevice"));
}

bool noUseInside() { return (gLibrary.fenceWord.load() & kUseCount) == 0; }

// Under gStateLock. With every slot taken (as many closes each left behind
// a call that never returned) the reference is kept for good: a module
// that stays loaded is safe, one released under a thread is not.
void retire(HMODULE module, CamCloseDeviceFn closeDevice, int32_t device) {
  unsigned n = gLibrary.retiredCount.load();
  if (n == kRetiredSlots) return;
  gRetired[n] = Retired{module, closeDevice, device};
  gLibrary.retiredCount.store(n + 1);
}

// Carries out the retired closes and releases when no use is inside.
// Returns true when none is left waiting or running.
bool drainRetired() {
  Retired taken[kRetiredSlots];
  unsigned n = 0;
  {
    ExclusiveGuard guard(gStateLock);
    if (noUseInside()) {
      n = gLibrary.retiredCount.load();
      for (unsigned i = 0; i < n; ++i) taken[i] = gRetired[i];
      gLibrary.retiredCount.store(0);
      if (n != 0) ++gDraining;
    }
  }
  for (unsigned i = 0; i < n; ++i) {
    if (taken[i].closeDevice != nullptr) taken[i].closeDevice(taken[i].device);
    if (taken[i].module != nullptr) FreeLibrary(taken[i].module);
  }
  ExclusiveGuard guard(gStateLock);
  if (n != 0) --gDraining;
  return gLibrary.retiredCount.load() == 0 && gDraining == 0;
}

}  // namespace

void lastUseOut() { drainRetired(); }

ChangeLock::ChangeLock() : guard_(gChangeLock) {}

HMODULE loadInterface() {
  HMODULE loaded = loadInterfaceLibrary();
  HMODULE previous;
  {
    ExclusiveGuard guard(gStateLock);
    previous = gLibrary.hCamInterface.exchange(loaded);
    bind(loaded);
    // One reference however often the library is opened, so that the close
    // of the last open really unloads the interface library. The same
    // module stays loaded through the new reference.
    if (previous != nullptr && previous != loaded) retire(previous, nullptr, kNoDevice);
  }
  if (previous != nullptr && previous == loaded) FreeLibrary(previous);
  drainRetired();
  return loaded;
}

CloseResult closeInterface() {
  ChangeLock change;
  if (!deviceIsOpen()) return CloseResult::NotOpen;
  CamCloseDeviceFn closeDevice = gLibrary.camCloseDevice.load();
  if (closeDevice == nullptr) return CloseResult::NoEntryPoint;

  const ULONGLONG start = GetTickCount64();
  auto withinBound = [start] { return GetTickCount64() - start < kCloseWaitMs; };
  gLibrary.fenceWord.fetch_or(kClosing);
  int32_t device;
  {
    ExclusiveGuard guard(gStateLock);
    gLibrary.generation.fetch_add(1);
    device = gLibrary.hDevice.exchange(kNoDevice);
  }
  for (unsigned round = 0; !noUseInside() && withinBound(); ++round)
    if (round < 64)
      SwitchToThread();
    else
      Sleep(1);
  {
    ExclusiveGuard guard(gStateLock);
    retire(gLibrary.hCamInterface.exchange(nullptr), closeDevice, device);
    bind(nullptr);
  }
  // Uses turned away come and go; only one still inside defers the release.
  while (!drainRetired() && withinBound()) Sleep(1);
  gLibrary.fenceWord.fetch_and(~kClosing);
  drainRetired();
  return CloseResult::Closed;
}

bool storeOpenedHandle(const SharedUse &use, int32_t handle) {
  ExclusiveGuard guard(gStateLock);
  if (gLibrary.generation.load() != use.generation_) return false;
  gLibrary.hDevice.store(handle);
  return true;
}

void releaseAtUnload() {
  {
    ExclusiveGuard guard(gStateLock);
    if (!noUseInside()) return;
    HMODULE module = gLibrary.hCamInterface.exchange(nullptr);
    bind(nullptr);
    if (module != nullptr) retire(module, nullptr, kNoDevice);
  }
  drainRetired();
}

}  // namespace uvclq73::lib::caminterface
