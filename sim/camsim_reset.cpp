// camsim_reset.cpp - camsim_reset.exe: makes the simulated camera that the
// environment chooses (camsim.h) a fresh one of its model, with no scripting
// and an empty log. Run it in the Wine prefix, e.g.
//   wine build/bin/camsim_reset.exe
#include <stdio.h>

#include "camsim.h"

int main() {
  CamSimState *s = camsimState();
  camsimReset(s);
  camsimLock(s);
  printf("camsim_reset: a fresh camera %.4s, USB %04X:%04X\n",
         reinterpret_cast<const char *>(s->deviceId), s->usbVendorId, s->usbProductId);
  camsimUnlock(s);
  return 0;
}
