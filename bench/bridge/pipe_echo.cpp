// lq73_pipe_echo.exe: the bare side of the bridge's benchmark. A 32-bit
// process that answers every 32-byte record on its standard input with a
// 16-byte record on its standard output, over the same kind of anonymous
// pipes as the helper's channel, doing nothing else.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  char request[32];
  char reply[16] = {};
  for (;;) {
    DWORD got = 0, total = 0;
    while (total < sizeof request) {
      if (!ReadFile(in, request + total, sizeof request - total, &got, nullptr) || got == 0)
        return 0;
      total += got;
    }
    reply[0] = request[0];
    DWORD put = 0;
    if (!WriteFile(out, reply, sizeof reply, &put, nullptr) || put != sizeof reply) return 0;
  }
}
