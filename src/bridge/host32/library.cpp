#include "host32/library.h"

#include <cwchar>

namespace lq73host {
namespace {

template <typename Fn>
bool Resolve(HMODULE module, Fn &entry, const char *name) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
  return entry != nullptr;
}

}  // namespace

bool LoadLibrary32(Library &lib) {
  // Only the file beside the helper: never the working directory or PATH.
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return false;
  wchar_t *slash = wcsrchr(path, L'\\');
  if (slash == nullptr) return false;
  constexpr wchar_t kName[] = L"UvcLq73.dll";
  if (static_cast<size_t>(slash + 1 - path) + wcslen(kName) >= MAX_PATH * 2) return false;
  wcscpy(slash + 1, kName);

  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return false;
  bool ok =
      Resolve(module, lib.OpenDevice, "Lq73_OpenDevice") &&
      Resolve(module, lib.OpenVorixDevice, "Lq73_OpenVorixDevice") &&
      Resolve(module, lib.CloseDevice, "Lq73_CloseDevice") &&
      Resolve(module, lib.ReadHardWareSN, "Lq73_ReadHardWareSN") &&
      Resolve(module, lib.GetLEDValue, "Lq73_GetLEDValue") &&
      Resolve(module, lib.UserActiveCheck, "_UserActiveCheck@0") &&
      Resolve(module, lib.TrigSingleAF, "Lq73_TrigSingleAF") &&
      Resolve(module, lib.SetLEDValue, "Lq73_SetLEDValue") &&
      Resolve(module, lib.GetExpValue, "Lq73_GetExpValue") &&
      Resolve(module, lib.SetExpValue, "Lq73_SetExpValue") &&
      Resolve(module, lib.OpenSensor, "Lq73_OpenSensor") &&
      Resolve(module, lib.CloseSensor, "Lq73_CloseSensor") &&
      Resolve(module, lib.StandbySensor, "Lq73_StandbySensor") &&
      Resolve(module, lib.ResumeSensor, "Lq73_ResumeSensor") &&
      Resolve(module, lib.GetSensorStandbyTime, "Lq73_GetSensorStandbyTime") &&
      Resolve(module, lib.SetSensorStandbyTime, "Lq73_SetSensorStandbyTime") &&
      Resolve(module, lib.SetSensorSetting, "Lq73_SetSensorSetting") &&
      Resolve(module, lib.SetDetectMsg, "Lq73_SetDetectMsg") &&
      Resolve(module, lib.StartThreadToDetectPropChange, "Lq73_StartThreadToDetectPropChange");
  if (!ok) SetLastError(ERROR_PROC_NOT_FOUND);
  return ok;
}

}  // namespace lq73host
