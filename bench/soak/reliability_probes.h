// Forced faults of a real camera, run by the soak after its random phase:
// a request that hangs while the host closes, and a re-open whose first
// attempt fails with a slow reset while the poller runs.
#pragma once

#include <windows.h>

#include "lq73_library.h"

namespace uvclq73::bench::soak {

struct HungCloseFigure {
  int rounds = 0;
  ULONGLONG longestMs = 0;  // longest Lq73_CloseDevice with a request held
  int released = 0;         // rounds after which cam_interface.dll was gone
};
// Each round: open, hold a Lq73_TrigSingleAF inside the camera, close on this
// thread, then let the request go.
HungCloseFigure probeHungClose(uvclq73::test::Lq73Library &lib, int rounds);

struct SurvivalFigure {
  int rounds = 0;
  int survived = 0;  // re-opens the poller outlived
};
// Opens, starts the poller for window, then re-opens rounds times with a
// failing first attempt and a reset longer than a poll period.
SurvivalFigure probePollerSurvival(uvclq73::test::Lq73Library &lib, HWND window, int rounds);

}  // namespace uvclq73::bench::soak
