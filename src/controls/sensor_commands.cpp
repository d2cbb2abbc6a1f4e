// Sensor power, standby timer and standard setting mode.
#include "UvcLq73.h"
#include "controls/control_codes.h"
#include "controls/control_request.h"

namespace uvclq73::lib {
namespace {

// clang-format off
constexpr ControlRow kOpenSensorRow{CAM_IOCTL_OPEN_SENSOR, 0, 0, DeviceCheck::Box,
                                    L"cannot access: Cam_DeviceIOCtrl OPEN SENSOR",
                                    L"NG: OpenSensor, CODE=%d", FailDetail::LastError};
constexpr ControlRow kCloseSensorRow{CAM_IOCTL_CLOSE_SENSOR, 0, 0, DeviceCheck::Box,
                                     L"cannot access: Cam_DeviceIOCtrl CLOSE SENSOR",
                                     L"NG: CloseSensor", FailDetail::None};
// Standby and resume share one control code; the byte the caller sends tells them apart, and the
// rows differ only in their texts.
constexpr ControlRow kStandbySensorRow{CAM_IOCTL_SET_SENSOR_STATE, 1, 0, DeviceCheck::Box,
                                       L"cannot access: Cam_DeviceIOCtrl STANDBY SENSOR",
                                       L"NG: StandbySensor, CODE=%d", FailDetail::LastError};
constexpr ControlRow kResumeSensorRow{CAM_IOCTL_SET_SENSOR_STATE, 1, 0, DeviceCheck::Box,
                                      L"cannot access: Cam_DeviceIOCtrl RESUME SENSOR",
                                      L"NG: ResumeSensor, CODE=%d", FailDetail::LastError};
constexpr ControlRow kGetStandbyTimeRow{CAM_IOCTL_GET_STANDBY_TIME, 0, 4, DeviceCheck::Box,
                                        L"cannot access: Cam_DeviceIOCtrl GET STANDBY TIME",
                                        L"NG: GetStandbyTime", FailDetail::None};
constexpr ControlRow kSetStandbyTimeRow{CAM_IOCTL_SET_STANDBY_TIME, 4, 0, DeviceCheck::Box,
                                        L"cannot access: Cam_DeviceIOCtrl SET STANDBY TIME",
                                        L"NG: SetSensorStandbyTime", FailDetail::None};
// The %d is filled with failArgument, which Lq73_SetSensorSetting sets to the host's mode, not the
// byte sent to the camera.
constexpr ControlRow kSetSettingRow{CAM_IOCTL_SET_STANDARD_SETTING, 1, 0, DeviceCheck::Box,
                                    L"cannot access: Cam_DeviceIOCtrl SetStandardSetting",
                                    L"cannot set SettingMode %d", FailDetail::Argument};
// clang-format on

constexpr uint8_t kSensorStandby = 2;
constexpr uint8_t kSensorResume = 3;

// Host setting modes 1..4 and the byte the camera knows each by; any other
// mode sends 0.
struct SettingModeRow {
  int32_t hostMode;
  uint8_t cameraMode;
};
constexpr SettingModeRow kSettingModes[] = {{1, 3}, {2, 2}, {3, 0}, {4, 1}};

// Mode 1 gives 3. Mode 3 and an unlisted mode such as 9 both give 0, so the camera cannot tell
// them apart.
uint8_t cameraSettingMode(int32_t hostMode) {
  for (const SettingModeRow &row : kSettingModes)
    if (row.hostMode == hostMode) return row.cameraMode;
  return 0;
}

// Passes no output buffer, so it fits only rows whose outSize is 0. A row with a non-zero inSize
// needs in to point to at least that many bytes.
int32_t run(const ControlRow &row, const void *in = nullptr, int32_t failArgument = 0) {
  return runControlRequest(row, in, nullptr, failArgument) ? 1 : 0;
}

}  // namespace
}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_OpenSensor(void) { return run(kOpenSensorRow); }
extern "C" int32_t LQ73_API Lq73_CloseSensor(void) { return run(kCloseSensorRow); }

extern "C" int32_t LQ73_API Lq73_StandbySensor(void) {
  uint8_t u8SensorState = kSensorStandby;
  return run(kStandbySensorRow, &u8SensorState);
}

extern "C" int32_t LQ73_API Lq73_ResumeSensor(void) {
  uint8_t u8SensorState = kSensorResume;
  return run(kResumeSensorRow, &u8SensorState);
}

// Bypasses run because this row returns 4 bytes. A failed request returns 0, which the caller
// cannot tell from a standby time of 0.
extern "C" uint32_t LQ73_API Lq73_GetSensorStandbyTime(void) {
  uint32_t tmp_u32StandbyTime = 0;
  if (!runControlRequest(kGetStandbyTimeRow, nullptr, &tmp_u32StandbyTime)) return 0;
  return tmp_u32StandbyTime;
}

// The parameter itself is the input buffer: its 4 bytes match the row's inSize, and the value goes
// to the camera unconverted and without a range check.
extern "C" int32_t LQ73_API Lq73_SetSensorStandbyTime(uint32_t time) {
  return run(kSetStandbyTimeRow, &time);
}

extern "C" int32_t LQ73_API Lq73_SetSensorSetting(int32_t mode) {
  uint8_t cameraMode = cameraSettingMode(mode);
  // Both forms of the mode are passed on: for mode 2 the camera gets byte 2, for mode 4 byte 1,
  // and a refusal of the latter shows "cannot set SettingMode 4".
  return run(kSetSettingRow, &cameraMode, mode);
}
