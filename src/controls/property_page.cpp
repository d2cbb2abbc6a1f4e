/*
 * Reads the camera's property page and hands out single fields of it. Each function fetches a
 * fresh page through runControlRequest, so two calls may see different states. The three rows send
 * the same request and differ in their failure texts and in whether a missing camera shows a box.
 */
#include "controls/property_page.h"

#include "UvcLq73.h"
#include "controls/control_codes.h"
#include "controls/control_request.h"
#include "controls/records.h"

namespace uvclq73::lib {
namespace {

constexpr uint32_t kLedLevels = 7;  // 0..6

// clang-format off
constexpr ControlRow kGetLedRow{CAM_IOCTL_GET_PROPERTY_PAGE, 0, sizeof(DshowPropertyPage),
                                DeviceCheck::Silent, L"cannot access: Cam_DeviceIOCtrl GET LED",
                                L"NG: GetLEDValue", FailDetail::None};
constexpr ControlRow kUserActiveRow{
    CAM_IOCTL_GET_PROPERTY_PAGE, 0, sizeof(DshowPropertyPage), DeviceCheck::Box,
    L"cannot access: Cam_DeviceIOCtrl UserActiveCheck",
    L"NG: DshowPropertyPage.m_u8UserActiveFlag", FailDetail::None};
constexpr ControlRow kGetPropExRow{CAM_IOCTL_GET_PROPERTY_PAGE, 0, sizeof(DshowPropertyPage),
                                   DeviceCheck::Silent, L"cannot access: Cam_DeviceIOCtrl GET LED",
                                   L"NG: GetPropEx", FailDetail::None};
// clang-format on

}  // namespace

int32_t GetPropEx(int32_t *zoom, int32_t *af, int32_t *led, uint8_t *flags) {
  DshowPropertyPage page = {};
  if (!runControlRequest(kGetPropExRow, nullptr, &page)) return 0;
  // Reached only after the request succeeded, so on failure the caller's variables keep their old
  // values.
  if (zoom) *zoom = page.m_u16ZoomValue;
  if (af) *af = page.m_u16AfValue;
  if (led) *led = page.m_u8LedValue;
  if (flags) *flags = page.m_u8AfFlag;
  return 1;
}

}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_GetLEDValue(int32_t *level) {
  if (level == nullptr) return 0;
  DshowPropertyPage page = {};
  if (!runControlRequest(kGetLedRow, nullptr, &page)) return 0;
  *level = page.m_u8LedValue;
  // The level is handed over even when out of range: a page holding 7 sets *level to 7 and returns
  // 0.
  return page.m_u8LedValue < kLedLevels ? 1 : 0;
}

extern "C" uint8_t LQ73_API UserActiveCheck(void) {
  DshowPropertyPage page = {};
  // A failed request also gives 0, the same as a clear flag.
  if (!runControlRequest(kUserActiveRow, nullptr, &page)) return 0;
  return page.m_u8UserActiveFlag;
}
