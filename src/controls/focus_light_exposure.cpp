// Auto-focus trigger, LED level and exposure.
#include "UvcLq73.h"
#include "common/library_state.h"
#include "controls/control_codes.h"
#include "controls/control_request.h"
#include "controls/records.h"

namespace uvclq73::lib {
namespace {

// clang-format off
constexpr ControlRow kTriggerAfRow{CAM_IOCTL_TRIGGER_AF, 0, 0, DeviceCheck::Box,
                                   L"cannot access: Cam_DeviceIOCtrl AF", L"NG: SetAF",
                                   FailDetail::None};
constexpr ControlRow kSetLedRow{CAM_IOCTL_SET_LED, sizeof(int32_t), 0, DeviceCheck::Silent,
                                L"cannot access: Cam_DeviceIOCtrl SET LED", L"NG: SetLEDValue",
                                FailDetail::None};
constexpr ControlRow kGetExposureRow{CAM_IOCTL_GET_EXPOSURE, 0, sizeof(ExposureRecord),
                                     DeviceCheck::Box,
                                     L"cannot access: Cam_DeviceIOCtrl Lq73_GetExpValue",
                                     L"NG: Lq73_GetExpValue", FailDetail::None};
constexpr ControlRow kSetExposureRow{CAM_IOCTL_SET_EXPOSURE, sizeof(ExposureRecord), 0,
                                     DeviceCheck::Box,
                                     L"cannot access: Cam_DeviceIOCtrl Lq73_SetExpValue",
                                     L"NG: Lq73_SetExpValue", FailDetail::None};
// clang-format on

// The host numbers exposure modes 1 (manual) and 2 (auto); the camera 1 and 0.
constexpr int32_t kHostManual = 1, kHostAuto = 2;
constexpr uint32_t kCameraManual = 1, kCameraAuto = 0;

}  // namespace
}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_TrigSingleAF(void) {
  return runControlRequest(kTriggerAfRow, nullptr, nullptr) ? 1 : 0;
}

extern "C" int32_t LQ73_API Lq73_SetLEDValue(int32_t level) {
  gLibrary.ledSetsBegun.fetch_add(1);
  const bool set = runControlRequest(kSetLedRow, &level, nullptr);
  // The poller must not echo the host's own change back to it: noted as the
  // camera will report it, in the one byte of its property page.
  // Release is enough: the count of ended sets, raised next, publishes it.
  if (set) gLibrary.iLastLedValue.store(static_cast<uint8_t>(level), std::memory_order_release);
  gLibrary.ledSetsEnded.fetch_add(1);
  return set ? 1 : 0;
}

extern "C" int32_t LQ73_API Lq73_GetExpValue(int32_t *value, int32_t *mode) {
  if (value == nullptr || mode == nullptr) return 0;
  ExposureRecord tmp_u32Exposure = {};
  if (!runControlRequest(kGetExposureRow, nullptr, &tmp_u32Exposure)) return 0;
  *value = static_cast<int32_t>(tmp_u32Exposure.u32Value);
  if (tmp_u32Exposure.u32Mode == kCameraManual)
    *mode = kHostManual;
  else if (tmp_u32Exposure.u32Mode == kCameraAuto)
    *mode = kHostAuto;
  return 1;
}

extern "C" int32_t LQ73_API Lq73_SetExpValue(int32_t value, int32_t mode) {
  ExposureRecord tmp_u32Exposure = {};
  tmp_u32Exposure.u32Value = static_cast<uint32_t>(value);
  tmp_u32Exposure.u32Mode = mode == kHostAuto     ? kCameraAuto
                            : mode == kHostManual ? kCameraManual
                                                  : static_cast<uint32_t>(mode);
  return runControlRequest(kSetExposureRow, &tmp_u32Exposure, nullptr) ? 1 : 0;
}
