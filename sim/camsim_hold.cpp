// camsim_hold.cpp - calls that a test keeps waiting inside the simulated
// camera until it lets them go, as a wedged or unplugged camera would hold
// its caller.
#include "camsim_internal.h"

namespace {

// The hold that applies to this call, or -1.
int matching(CamSimState *s, uint32_t entry, uint32_t code, uint32_t taken) {
  int found = -1;
  camsimLock(s);
  for (int k = 0; k < 2 && found < 0; ++k)
    if (s->holding[k] && s->holdEntry[k] == entry && s->holdTaken[k] == taken &&
        (entry != kCamSimCallIoctl || s->holdCode[k] == 0xFFFFFFFFu || s->holdCode[k] == code))
      found = k;
  camsimUnlock(s);
  return found;
}

}  // namespace

extern "C" void camsimHoldIfScripted(CamSimState *s, uint32_t entry, uint32_t code,
                                     uint32_t taken) {
  const int k = matching(s, entry, code, taken);
  if (k < 0) return;
  InterlockedIncrement(&s->heldNow);
  while (s->holding[k]) Sleep(1);
  InterlockedDecrement(&s->heldNow);
}
