#include "lq73_library.h"

#include <type_traits>

#include "test_paths.h"

namespace lq73test {

Lq73Library::~Lq73Library() {
  if (module_) unload();
}

void Lq73Library::clearEntries() {
  OpenDevice = nullptr;
  OpenVorixDevice = nullptr;
  CloseDevice = nullptr;
  ReadHardWareSN = nullptr;
  GetLEDValue = nullptr;
  UserActiveCheck = nullptr;
  TrigSingleAF = nullptr;
  SetLEDValue = nullptr;
  GetExpValue = nullptr;
  SetExpValue = nullptr;
  OpenSensor = nullptr;
  CloseSensor = nullptr;
  StandbySensor = nullptr;
  ResumeSensor = nullptr;
  GetSensorStandbyTime = nullptr;
  SetSensorStandbyTime = nullptr;
  SetSensorSetting = nullptr;
  SetDetectMsg = nullptr;
  StartThreadToDetectPropChange = nullptr;
}

bool Lq73Library::load(const std::wstring &folder) {
  if (module_) unload();
  error_.clear();
  path_ = joinPath(folder.empty() ? exeDir() : folder, kDllName);
  module_ = LoadLibraryW(path_.c_str());
  if (!module_) {
    error_ = "LoadLibraryW(" + narrow(path_) + ") failed, error " + std::to_string(GetLastError());
    return false;
  }
  bool ok = true;
  auto resolve = [&](auto &entry, const char *name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
        reinterpret_cast<void *>(GetProcAddress(module_, name)));
    if (!entry) {
      error_ += std::string(error_.empty() ? "" : ", ") + "no export " + name;
      ok = false;
    }
  };
  resolve(OpenDevice, "Lq73_OpenDevice");
  resolve(OpenVorixDevice, "Lq73_OpenVorixDevice");
  resolve(CloseDevice, "Lq73_CloseDevice");
  resolve(ReadHardWareSN, "Lq73_ReadHardWareSN");
  resolve(GetLEDValue, "Lq73_GetLEDValue");
  resolve(UserActiveCheck, "_UserActiveCheck@0");
  resolve(TrigSingleAF, "Lq73_TrigSingleAF");
  resolve(SetLEDValue, "Lq73_SetLEDValue");
  resolve(GetExpValue, "Lq73_GetExpValue");
  resolve(SetExpValue, "Lq73_SetExpValue");
  resolve(OpenSensor, "Lq73_OpenSensor");
  resolve(CloseSensor, "Lq73_CloseSensor");
  resolve(StandbySensor, "Lq73_StandbySensor");
  resolve(ResumeSensor, "Lq73_ResumeSensor");
  resolve(GetSensorStandbyTime, "Lq73_GetSensorStandbyTime");
  resolve(SetSensorStandbyTime, "Lq73_SetSensorStandbyTime");
  resolve(SetSensorSetting, "Lq73_SetSensorSetting");
  resolve(SetDetectMsg, "Lq73_SetDetectMsg");
  resolve(StartThreadToDetectPropChange, "Lq73_StartThreadToDetectPropChange");
  return ok;
}

bool Lq73Library::unload(DWORD timeoutMs) {
  clearEntries();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  DWORD start = GetTickCount();
  while (inProcess()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(2);
  }
  return true;
}

}  // namespace lq73test
