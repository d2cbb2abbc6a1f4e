/* Links every export through the kit's import library, then opens the
 * default model and prints its hardware serial and user-active flag. */
#include <UvcLq73.h>
#include <stdio.h>

typedef void (*any_function)(void);

/* Taking each address makes the link resolve every import, the decorated
 * _UserActiveCheck@0 included; the loader then binds them all. */
static const any_function exports[] = {
    (any_function)Lq73_OpenDevice,
    (any_function)Lq73_OpenVorixDevice,
    (any_function)Lq73_CloseDevice,
    (any_function)Lq73_ReadHardWareSN,
    (any_function)Lq73_GetLEDValue,
    (any_function)UserActiveCheck,
    (any_function)Lq73_TrigSingleAF,
    (any_function)Lq73_SetLEDValue,
    (any_function)Lq73_GetExpValue,
    (any_function)Lq73_SetExpValue,
    (any_function)Lq73_OpenSensor,
    (any_function)Lq73_CloseSensor,
    (any_function)Lq73_StandbySensor,
    (any_function)Lq73_ResumeSensor,
    (any_function)Lq73_GetSensorStandbyTime,
    (any_function)Lq73_SetSensorStandbyTime,
    (any_function)Lq73_SetSensorSetting,
    (any_function)Lq73_SetDetectMsg,
    (any_function)Lq73_StartThreadToDetectPropChange,
};

int main(void) {
  char serial[17];
  unsigned i, bound = 0;
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i)
    if (exports[i] != NULL) ++bound;
  if (bound != 19) {
    printf("c bound %u of 19 exports\n", bound);
    return 1;
  }
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN((int32_t)i);
  serial[16] = '\0';
  printf("c serial %s user-active %u\n", serial, (unsigned)UserActiveCheck());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
