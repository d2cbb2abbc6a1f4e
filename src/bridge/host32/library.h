// The 32-bit UvcLq73.dll inside the helper: loaded by full path from the
// helper's own folder, every export resolved by its exported name.
#pragma once

#include <windows.h>

#include "UvcLq73.h"

namespace lq73host {

struct Library {
  decltype(&Lq73_OpenDevice) OpenDevice;
  decltype(&Lq73_OpenVorixDevice) OpenVorixDevice;
  decltype(&Lq73_CloseDevice) CloseDevice;
  decltype(&Lq73_ReadHardWareSN) ReadHardWareSN;
  decltype(&Lq73_GetLEDValue) GetLEDValue;
  decltype(&::UserActiveCheck) UserActiveCheck;
  decltype(&Lq73_TrigSingleAF) TrigSingleAF;
  decltype(&Lq73_SetLEDValue) SetLEDValue;
  decltype(&Lq73_GetExpValue) GetExpValue;
  decltype(&Lq73_SetExpValue) SetExpValue;
  decltype(&Lq73_OpenSensor) OpenSensor;
  decltype(&Lq73_CloseSensor) CloseSensor;
  decltype(&Lq73_StandbySensor) StandbySensor;
  decltype(&Lq73_ResumeSensor) ResumeSensor;
  decltype(&Lq73_GetSensorStandbyTime) GetSensorStandbyTime;
  decltype(&Lq73_SetSensorStandbyTime) SetSensorStandbyTime;
  decltype(&Lq73_SetSensorSetting) SetSensorSetting;
  decltype(&Lq73_SetDetectMsg) SetDetectMsg;
  decltype(&Lq73_StartThreadToDetectPropChange) StartThreadToDetectPropChange;
};

// Loads <helper folder>\UvcLq73.dll; false with GetLastError() set when the
// file is missing or an export is not found (ERROR_PROC_NOT_FOUND).
bool LoadLibrary32(Library &lib);

}  // namespace lq73host
