/* An MSVC-ABI C host: binds every export through UvcLq73.lib, then opens the
 * default model and prints its hardware serial and user-active flag. It has
 * no C runtime start-up: outside the library it calls only printf (and the
 * compiler memcpy) of msvcrt.dll and ExitProcess of kernel32.dll. */
#include <UvcLq73.h>

__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

#include "../bound_exports.h"

static unsigned run(void) {
  char serial[17];
  int i, bound = boundExports();
  if (bound != LQ73_EXPORT_COUNT) {
    printf("msvc c bound %d of %d exports\n", bound, LQ73_EXPORT_COUNT);
    return 1;
  }
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
  serial[16] = '\0';
  printf("msvc c serial %s user-active %u\n", serial, (unsigned)UserActiveCheck());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}

void __cdecl host_entry(void) { ExitProcess(run()); }
