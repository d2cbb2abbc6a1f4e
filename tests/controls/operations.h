// The thirteen feature operations as rows: each called once with fixed
// arguments, and what that call must put on the wire and show.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "library_test.h"

namespace uvclq73::test {

struct Op {
  const char *name;
  int64_t (*call)(Lq73Library &);
  uint32_t code, inSize, outSize;
  uint8_t in[8];
  int64_t success;         // result against the default simulated camera
  bool boxWithoutCamera;   // "Invalid device handle", or silent
  const wchar_t *access;   // no Cam_DeviceIOCtrl
  const wchar_t *refused;  // camera said no
  bool codeSuffix;         // refused text ends ", CODE=<last error>"
};

inline const Op kOps[] = {
    {"GetLEDValue",
     [](Lq73Library &l) -> int64_t {
       int32_t v = -5;
       return l.GetLEDValue(&v);
     },
     0x1005,
     0,
     20,
     {},
     1,
     false,
     L"cannot access: Cam_DeviceIOCtrl GET LED",
     L"NG: GetLEDValue",
     false},
    {"UserActiveCheck",
     [](Lq73Library &l) -> int64_t { return l.UserActiveCheck(); },
     0x1005,
     0,
     20,
     {},
     CAMSIM_DEFAULT_USER_ACTIVE,
     true,
     L"cannot access: Cam_DeviceIOCtrl UserActiveCheck",
     L"NG: DshowPropertyPage.m_u8UserActiveFlag",
     false},
    {"TrigSingleAF",
     [](Lq73Library &l) -> int64_t { return l.TrigSingleAF(); },
     0xC006,
     0,
     0,
     {},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl AF",
     L"NG: SetAF",
     false},
    {"SetLEDValue",
     [](Lq73Library &l) -> int64_t { return l.SetLEDValue(5); },
     0xA002,
     4,
     0,
     {5, 0, 0, 0},
     1,
     false,
     L"cannot access: Cam_DeviceIOCtrl SET LED",
     L"NG: SetLEDValue",
     false},
    {"GetExpValue",
     [](Lq73Library &l) -> int64_t {
       int32_t v = -5, m = -5;
       return l.GetExpValue(&v, &m);
     },
     0xE027,
     0,
     8,
     {},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl Lq73_GetExpValue",
     L"NG: Lq73_GetExpValue",
     false},
    {"SetExpValue",
     [](Lq73Library &l) -> int64_t { return l.SetExpValue(0x01020304, 2); },
     0xE026,
     8,
     0,
     {4, 3, 2, 1, 0, 0, 0, 0},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl Lq73_SetExpValue",
     L"NG: Lq73_SetExpValue",
     false},
    {"OpenSensor",
     [](Lq73Library &l) -> int64_t { return l.OpenSensor(); },
     0xD001,
     0,
     0,
     {},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl OPEN SENSOR",
     L"NG: OpenSensor",
     true},
    {"CloseSensor",
     [](Lq73Library &l) -> int64_t { return l.CloseSensor(); },
     0xD002,
     0,
     0,
     {},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl CLOSE SENSOR",
     L"NG: CloseSensor",
     false},
    {"StandbySensor",
     [](Lq73Library &l) -> int64_t { return l.StandbySensor(); },
     0xC00C,
     1,
     0,
     {2},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl STANDBY SENSOR",
     L"NG: StandbySensor",
     true},
    {"ResumeSensor",
     [](Lq73Library &l) -> int64_t { return l.ResumeSensor(); },
     0xC00C,
     1,
     0,
     {3},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl RESUME SENSOR",
     L"NG: ResumeSensor",
     true},
    {"GetSensorStandbyTime",
     [](Lq73Library &l) -> int64_t { return l.GetSensorStandbyTime(); },
     0xA003,
     0,
     4,
     {},
     CAMSIM_DEFAULT_STANDBY_TIME,
     true,
     L"cannot access: Cam_DeviceIOCtrl GET STANDBY TIME",
     L"NG: GetStandbyTime",
     false},
    {"SetSensorStandbyTime",
     [](Lq73Library &l) -> int64_t { return l.SetSensorStandbyTime(0xA1B2C3D4u); },
     0xA004,
     4,
     0,
     {0xD4, 0xC3, 0xB2, 0xA1},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl SET STANDBY TIME",
     L"NG: SetSensorStandbyTime",
     false},
    {"SetSensorSetting",
     [](Lq73Library &l) -> int64_t { return l.SetSensorSetting(1); },
     0xE014,
     1,
     0,
     {3},
     1,
     true,
     L"cannot access: Cam_DeviceIOCtrl SetStandardSetting",
     L"cannot set SettingMode 1",
     false},
};

inline std::wstring refusedText(const Op &op, uint32_t lastError) {
  std::wstring text = op.refused;
  if (op.codeSuffix) text += L", CODE=" + std::to_wstring(static_cast<int32_t>(lastError));
  return text;
}

inline std::ostream &operator<<(std::ostream &os, const Op &op) { return os << op.name; }

// Opens the default camera; the handle it got, after clearing the log.
inline int32_t openCamera(Lq73Library &lib) {
  if (lib.OpenDevice(kUsbId) != 1) return -1;
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  uvclq73::sim::clearCalls();
  return opens.empty() ? -1 : opens.back().result;
}

}  // namespace uvclq73::test
