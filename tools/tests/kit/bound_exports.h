/* bound_exports.h - for the kit's C hosts: counts the exports the loader
 * bound. Taking each address makes the link resolve every import, the
 * decorated _UserActiveCheck@0 included; the loader then binds them all. */
#ifndef LQ73_KIT_BOUND_EXPORTS_H
#define LQ73_KIT_BOUND_EXPORTS_H

#include <UvcLq73.h>

typedef void(__stdcall *lq73_any_function)(void);

static int bound_exports(void) {
  const lq73_any_function exports[] = {
      (lq73_any_function)Lq73_OpenDevice,
      (lq73_any_function)Lq73_OpenVorixDevice,
      (lq73_any_function)Lq73_CloseDevice,
      (lq73_any_function)Lq73_ReadHardWareSN,
      (lq73_any_function)Lq73_GetLEDValue,
      (lq73_any_function)UserActiveCheck,
      (lq73_any_function)Lq73_TrigSingleAF,
      (lq73_any_function)Lq73_SetLEDValue,
      (lq73_any_function)Lq73_GetExpValue,
      (lq73_any_function)Lq73_SetExpValue,
      (lq73_any_function)Lq73_OpenSensor,
      (lq73_any_function)Lq73_CloseSensor,
      (lq73_any_function)Lq73_StandbySensor,
      (lq73_any_function)Lq73_ResumeSensor,
      (lq73_any_function)Lq73_GetSensorStandbyTime,
      (lq73_any_function)Lq73_SetSensorStandbyTime,
      (lq73_any_function)Lq73_SetSensorSetting,
      (lq73_any_function)Lq73_SetDetectMsg,
      (lq73_any_function)Lq73_StartThreadToDetectPropChange,
  };
  int bound = 0;
  unsigned i;
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i)
    if (exports[i] != 0) ++bound;
  return bound;
}

#endif
