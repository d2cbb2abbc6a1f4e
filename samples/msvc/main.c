/* A host built for Microsoft's ABI: links UvcLq73.lib, opens a camera by its
 * model, prints its hardware serial and user-active flag, and closes it. It
 * runs unattended: UvcLq73Boxes.lib's Lq73Boxes_Start dismisses every box of
 * the library, so a failing call returns at once (and says so here).
 *
 * With Visual C++ and the Windows SDK this is an ordinary program. Built by
 * the toolchain files beside it (clang in MSVC mode, no Microsoft runtime or
 * SDK on the machine) it has no C runtime start-up: UVCLQ73_SAMPLE_NO_CRT
 * gives it its own entry point, and outside the library it calls only
 * printf of msvcrt.dll and ExitProcess of kernel32.dll. */
#include <UvcLq73.h>
#include <UvcLq73Boxes.h>

#ifdef UVCLQ73_SAMPLE_NO_CRT
__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
#else
#include <stdio.h>
#endif

static int run(void) {
  char serial[17];
  int i;
  if (Lq73Boxes_Start(LQ73_BOXES_DISMISS, 0, 0) != LQ73_BOXES_OK) {
    printf("msvc_host: boxes not watched\n");
    return 1;
  }
  /* The model the kit's simulated camera plays unless told otherwise. */
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) {
    printf("msvc_host: no camera\n");
    return 1;
  }
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
  serial[16] = '\0';
  printf("serial %s\n", serial);
  printf("user-active %u\n", (unsigned)UserActiveCheck());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}

#ifdef UVCLQ73_SAMPLE_NO_CRT
void __cdecl sample_entry(void) { ExitProcess((unsigned)run()); }
#else
int main(void) { return run(); }
#endif
