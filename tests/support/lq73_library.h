// Lq73Library: UvcLq73.dll loaded by full path, with all 19 exports resolved
// by their exported names, so that every test starts from the state at load.
#pragma once

#include <windows.h>

#include <string>

#include "UvcLq73.h"

namespace lq73test {

class Lq73Library {
 public:
  static constexpr const wchar_t *kDllName = L"UvcLq73.dll";

  Lq73Library() = default;
  ~Lq73Library();
  Lq73Library(const Lq73Library &) = delete;
  Lq73Library &operator=(const Lq73Library &) = delete;

  // Loads <folder>\UvcLq73.dll (default: the test program's folder) and
  // resolves every export; false, with error(), if any step fails.
  bool load(const std::wstring &folder = std::wstring());
  // FreeLibrary, then waits (bounded) until no UvcLq73.dll is in the process
  // any more: the poller holds a reference until it ends.
  bool unload(DWORD timeoutMs = 5000);
  bool loaded() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }
  const std::wstring &path() const { return path_; }
  const std::string &error() const { return error_; }
  static bool inProcess() { return GetModuleHandleW(kDllName) != nullptr; }

  decltype(&Lq73_OpenDevice) OpenDevice = nullptr;
  decltype(&Lq73_OpenVorixDevice) OpenVorixDevice = nullptr;
  decltype(&Lq73_CloseDevice) CloseDevice = nullptr;
  decltype(&Lq73_ReadHardWareSN) ReadHardWareSN = nullptr;
  decltype(&Lq73_GetLEDValue) GetLEDValue = nullptr;
  decltype(&::UserActiveCheck) UserActiveCheck = nullptr;  // "_UserActiveCheck@0"
  decltype(&Lq73_TrigSingleAF) TrigSingleAF = nullptr;
  decltype(&Lq73_SetLEDValue) SetLEDValue = nullptr;
  decltype(&Lq73_GetExpValue) GetExpValue = nullptr;
  decltype(&Lq73_SetExpValue) SetExpValue = nullptr;
  decltype(&Lq73_OpenSensor) OpenSensor = nullptr;
  decltype(&Lq73_CloseSensor) CloseSensor = nullptr;
  decltype(&Lq73_StandbySensor) StandbySensor = nullptr;
  decltype(&Lq73_ResumeSensor) ResumeSensor = nullptr;
  decltype(&Lq73_GetSensorStandbyTime) GetSensorStandbyTime = nullptr;
  decltype(&Lq73_SetSensorStandbyTime) SetSensorStandbyTime = nullptr;
  decltype(&Lq73_SetSensorSetting) SetSensorSetting = nullptr;
  decltype(&Lq73_SetDetectMsg) SetDetectMsg = nullptr;
  decltype(&Lq73_StartThreadToDetectPropChange) StartThreadToDetectPropChange = nullptr;

 private:
  void clearEntries();
  HMODULE module_ = nullptr;
  std::wstring path_;
  std::string error_;
};

}  // namespace lq73test
