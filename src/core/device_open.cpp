#include "core/device_open.h"

#include "UvcLq73.h"
#include "caminterface/cam_interface.h"
#include "core/diagnostics.h"

namespace lq73 {

using namespace caminterface;

namespace {
constexpr int kOpenAttempts = 3;
}

bool LoadInterfaceForOpen() {
  HMODULE loaded;
  bool found;
  {
    ExclusiveChange change;
    loaded = LoadInterface();
    // Checked before a close on another thread can unload it again.
    found = pfnOpenDevice.load() != nullptr;
  }
  if (loaded == nullptr) {
    ShowErrorBox(L"cannot load uvc ex dll");
    return false;
  }
  if (!found) {
    ShowErrorBox(L"cannot access: Cam_OpenDevice");
    return false;
  }
  return true;
}

int32_t ResetDevice(uint16_t vendorId, uint16_t productId) {
  int32_t result = 0;
  DWORD lastError = 0;
  if (!CallEntry(pfnResetDevice, result, lastError, uint32_t{vendorId}, uint32_t{productId})) {
    ShowErrorBox(L"NG: GetProcAddress Cam_ResetDevice");
    return 0;
  }
  if (result == 0) {
    ShowErrorBox(L"NG: ResetDevice");
    return 0;
  }
  return 1;
}

bool OpenWithRetry(uint16_t vendorId, uint16_t productId) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int32_t handle = kNoDevice;
    {
      // The handle is stored under the same fence as the call, so that a
      // close on another thread either ends before (the entry point is then
      // missing: a failed attempt like any other) or closes this camera.
      SharedUse use;
      auto openDevice = pfnOpenDevice.load();
      if (openDevice != nullptr) handle = openDevice(uint32_t{vendorId}, uint32_t{productId}, 0);
      hDevice.store(handle);
    }
    if (handle != kNoDevice) return true;
    WriteRunLog(L"can't get device handle, now try to reset it");
    ResetDevice(vendorId, productId);
  }
  ShowErrorBox(L"three failures \uFF0Copen device failed!");
  return false;
}

}  // namespace lq73

using namespace lq73;

extern "C" int32_t LQ73_API Lq73_OpenDevice(uint32_t usbId) {
  const auto vendorId = static_cast<uint16_t>(usbId >> 16);
  const auto productId = static_cast<uint16_t>(usbId & 0xFFFF);
  if (!LoadInterfaceForOpen()) return 0;
  return OpenWithRetry(vendorId, productId) ? 1 : 0;
}

extern "C" int32_t LQ73_API Lq73_CloseDevice(void) {
  if (!DeviceIsOpen()) return 0;
  {
    caminterface::ExclusiveChange change;
    // Another thread may have closed it while this one waited for the fence.
    int32_t device = hDevice.load();
    if (device == kNoDevice) return 0;
    auto closeDevice = caminterface::pfnCloseDevice.load();
    if (closeDevice != nullptr) {
      closeDevice(device);
      hDevice.store(kNoDevice);
      caminterface::UnloadInterface();
      return 1;
    }
  }
  ShowErrorBox(L"cannot Access: Cam_CloseDevice");
  return 0;
}
