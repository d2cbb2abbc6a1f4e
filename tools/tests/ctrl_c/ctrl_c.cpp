// lq73_ctrl_c.exe PID: presses Ctrl+C on the console of process PID (which
// must have a console of its own), as a user at that console would. Exit 0
// when the event was sent.
#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const DWORD pid = std::strtoul(argv[1], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(pid)) return 3;
  // The event reaches every process on that console, this one included.
  SetConsoleCtrlHandler(nullptr, TRUE);
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 4;
  FreeConsole();
  return 0;
}
