/* An MSVC-ABI C host: binds every export through UvcLq73.lib, then opens the
 * default model and prints its hardware serial and user-active flag. It has
 * no C runtime start-up: its entry point calls printf of msvcrt.dll and
 * ExitProcess of kernel32.dll, and nothing else outside the library. */
#include <UvcLq73.h>

__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

typedef void(__stdcall *any_function)(void);

/* Taking each address makes the link resolve every import, the decorated
 * _UserActiveCheck@0 included; the loader then binds them all. */
static int bound_exports(void) {
  const any_function exports[] = {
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
  int bound = 0;
  unsigned i;
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i)
    if (exports[i] != 0) ++bound;
  return bound;
}

static unsigned run(void) {
  char serial[17];
  int i, bound = bound_exports();
  if (bound != 19) {
    printf("msvc c bound %d of 19 exports\n", bound);
    return 1;
  }
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
  serial[16] = '\0';
  printf("msvc c serial %s user-active %u\n", serial, (unsigned)UserActiveCheck());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}

void __cdecl host_entry(void) { ExitProcess(run()); }
