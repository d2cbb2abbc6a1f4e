#include "core/device_open.h"

#include "UvcLq73.h"
#include "caminterface/cam_interface.h"
#include "diag/diagnostics.h"

namespace uvclq73::lib {

using namespace caminterface;

namespace {

constexpr int kOpenAttempts = 3;

// What a step of an open found: Unloaded when a close on another thread
// unloaded the interface library since the open loaded it.
enum class Step { Done, Failed, Missing, Unloaded };

Step tryOpen(uint16_t vendorId, uint16_t productId) {
  SharedUse use;
  if (!use.admitted()) return Step::Unloaded;
  auto openDevice = gLibrary.camOpenDevice.load();
  if (openDevice == nullptr) return Step::Unloaded;
  const int32_t handle = openDevice(uint32_t{vendorId}, uint32_t{productId}, 0);
  if (handle == kNoDevice) return Step::Failed;
  if (storeOpenedHandle(use, handle)) return Step::Done;
  // A close began meanwhile: this camera belongs to nobody, and the module is
  // still loaded for as long as this use lasts.
  if (auto closeDevice = gLibrary.camCloseDevice.load()) closeDevice(handle);
  return Step::Unloaded;
}

Step tryReset(uint16_t vendorId, uint16_t productId) {
  SharedUse use;
  if (!use.admitted() || gLibrary.hCamInterface.load() == nullptr) return Step::Unloaded;
  auto resetDevice = gLibrary.camResetDevice.load();
  if (resetDevice == nullptr) return Step::Missing;
  return resetDevice(uint32_t{vendorId}, uint32_t{productId}) != 0 ? Step::Done : Step::Failed;
}

// A step that found the library unloaded under the open loads it again
// (its boxes, if that fails, say what really failed) and is made once more.
template <class Try>
bool reloading(Try step, Step &result) {
  result = step();
  if (result != Step::Unloaded) return true;
  if (!loadInterfaceForOpen()) return false;
  result = step();
  return true;
}

}  // namespace

bool loadInterfaceForOpen() {
  HMODULE loaded;
  bool found;
  {
    ChangeLock change;
    loaded = loadInterface();
    // Checked before a close on another thread can unload it again.
    found = gLibrary.camOpenDevice.load() != nullptr;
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

bool ResetDevice(uint16_t vendorId, uint16_t productId) {
  Step result;
  if (!reloading([&] { return tryReset(vendorId, productId); }, result)) return false;
  if (result == Step::Missing || result == Step::Unloaded) {
    ShowErrorBox(L"NG: GetProcAddress Cam_ResetDevice");
    return false;
  }
  if (result == Step::Failed) {
    ShowErrorBox(L"NG: ResetDevice");
    return false;
  }
  return true;
}

bool openWithRetry(uint16_t vendorId, uint16_t productId) {
  // The camera open before stays the device while the attempts fail, so
  // that a poller and other threads go on using it during the resets.
  int32_t before = gLibrary.hDevice.load();
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Step result;
    if (!reloading([&] { return tryOpen(vendorId, productId); }, result)) return false;
    if (result == Step::Done) return true;
    WriteRunLog(L"can't get device handle, now try to reset it");
    ResetDevice(vendorId, productId);
  }
  // None is open afterwards, unless another thread opened one meanwhile.
  gLibrary.hDevice.compare_exchange_strong(before, kNoDevice);
  ShowErrorBox(L"three failures \uFF0Copen device failed!");
  return false;
}

}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_OpenDevice(uint32_t usbId) {
  const auto vendorId = static_cast<uint16_t>(usbId >> 16);
  const auto productId = static_cast<uint16_t>(usbId & 0xFFFF);
  if (!loadInterfaceForOpen()) return 0;
  return openWithRetry(vendorId, productId) ? 1 : 0;
}

extern "C" int32_t LQ73_API Lq73_CloseDevice(void) {
  // Checked before the lock too: a close with nothing open never waits.
  if (!deviceIsOpen()) return 0;
  switch (caminterface::closeInterface()) {
    case caminterface::CloseResult::NotOpen:
      return 0;
    case caminterface::CloseResult::NoEntryPoint:
      ShowErrorBox(L"cannot Access: Cam_CloseDevice");
      return 0;
    case caminterface::CloseResult::Closed:
      break;
  }
  return 1;
}
