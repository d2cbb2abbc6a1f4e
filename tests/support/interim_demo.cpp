// Interim demo host until tools/lq73ctl.exe lands: opens the simulated
// camera in lively mode, reads a few values, listens to the poller for a
// few seconds and closes. Any error box is printed and dismissed.
#include <windows.h>

#include <cstdio>

#include "UvcLq73.h"
#include "box_observer.h"
#include "camsim_control.h"
#include "message_window.h"
#include "test_paths.h"

int main() {
  lq73test::BoxObserver boxes;
  lq73test::MessageWindow window;
  camsim::setLively(true);

  int ok = Lq73_OpenDevice(0x04F2A002);
  std::printf("open 0x04F2A002: %d\n", ok);
  if (ok) {
    char serial[17] = {};
    for (int i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
    int32_t led = -1, value = -1, mode = -1;
    Lq73_GetLEDValue(&led);
    Lq73_GetExpValue(&value, &mode);
    std::printf("serial %s, LED %d, exposure %d (mode %d)\n", serial, led, value, mode);
    Lq73_StartThreadToDetectPropChange(window.hwnd());
    std::printf("listening for 3 s...\n");
    Sleep(3000);
    for (const lq73test::Msg &m : window.messages())
      std::printf("  message 0x%04X wParam %u lParam 0x%02X\n", m.message,
                  static_cast<unsigned>(m.wParam), static_cast<unsigned>(m.lParam));
    std::printf("close: %d\n", Lq73_CloseDevice());
  }
  for (const std::wstring &text : boxes.take())
    std::printf("error box: %s\n", lq73test::narrow(text).c_str());
  return ok ? 0 : 1;
}
