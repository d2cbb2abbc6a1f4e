#include "caminterface/cam_interface.h"

#include <atomic>
#include <cstdint>
#include <cwchar>

namespace lq73::caminterface {
namespace {

constexpr wchar_t kInterfaceName[] = L"cam_interface.dll";
// The fence between requests and load/unload of the library: the count of
// requests under way, with kChanging set while a load or unload waits or
// runs. gChangeLock orders the changes and holds requests back during one.
constexpr uint32_t kChanging = 0x80000000u;
std::atomic<uint32_t> gFenceWord{0};
SRWLOCK gChangeLock = SRWLOCK_INIT;

HMODULE LoadInterfaceLibrary();

// Path of cam_interface.dll beside this module, or false when the path does
// not fit or no such file is there.
bool BesideThisModule(wchar_t *path, size_t units) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&LoadInterfaceLibrary), &self))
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

HMODULE LoadInterfaceLibrary() {
  wchar_t path[1024];
  if (BesideThisModule(path, sizeof(path) / sizeof(path[0])))
    return LoadLibraryExW(path, nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  return LoadLibraryExW(kInterfaceName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

template <class Fn>
Fn Resolve(HMODULE module, const char *name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

void Bind(HMODULE module) {
  pfnOpenDevice.store(Resolve<Cam_OpenDeviceFn>(module, "Cam_OpenDevice"));
  pfnResetDevice.store(Resolve<Cam_ResetDeviceFn>(module, "Cam_ResetDevice"));
  pfnDeviceIOCtrl.store(Resolve<Cam_DeviceIOCtrlFn>(module, "Cam_DeviceIOCtrl"));
  pfnCloseDevice.store(Resolve<Cam_CloseDeviceFn>(module, "Cam_CloseDevice"));
}

}  // namespace

std::atomic<Cam_OpenDeviceFn> pfnOpenDevice{nullptr};
std::atomic<Cam_ResetDeviceFn> pfnResetDevice{nullptr};
std::atomic<Cam_DeviceIOCtrlFn> pfnDeviceIOCtrl{nullptr};
std::atomic<Cam_CloseDeviceFn> pfnCloseDevice{nullptr};

HMODULE LoadInterface() {
  HMODULE loaded = LoadInterfaceLibrary();
  Bind(loaded);
  // One reference however often the library is opened, so that the close of
  // the last open really unloads the interface library.
  HMODULE previous = hCamInterface.exchange(loaded);
  if (previous != nullptr) FreeLibrary(previous);
  return loaded;
}

void UnloadInterface() {
  Bind(nullptr);
  if (HMODULE module = hCamInterface.exchange(nullptr)) FreeLibrary(module);
}

// Every request passes the fence, so its shared side is one interlocked
// add and one subtract; a change, which is rare, does the waiting. A request
// that meets a change backs out and blocks on the lock the change holds.
SharedUse::SharedUse() {
  for (;;) {
    if ((gFenceWord.fetch_add(1, std::memory_order_acquire) & kChanging) == 0) return;
    gFenceWord.fetch_sub(1, std::memory_order_release);
    AcquireSRWLockShared(&gChangeLock);
    ReleaseSRWLockShared(&gChangeLock);
  }
}

SharedUse::~SharedUse() { gFenceWord.fetch_sub(1, std::memory_order_release); }

ExclusiveChange::ExclusiveChange() {
  AcquireSRWLockExclusive(&gChangeLock);
  gFenceWord.fetch_or(kChanging, std::memory_order_acq_rel);
  // Requests under way finish; new ones wait on gChangeLock.
  for (unsigned round = 0; (gFenceWord.load(std::memory_order_acquire) & ~kChanging) != 0; ++round)
    if (round < 64)
      SwitchToThread();
    else
      Sleep(1);
}

ExclusiveChange::~ExclusiveChange() {
  gFenceWord.fetch_and(~kChanging, std::memory_order_release);
  ReleaseSRWLockExclusive(&gChangeLock);
}

}  // namespace lq73::caminterface

namespace lq73 {

std::atomic<int32_t> hDevice{kNoDevice};
std::atomic<HMODULE> hCamInterface{nullptr};

}  // namespace lq73
