// camsim_hold.cpp - calls that a test keeps waiting inside the simulated
// camera until it lets them go, as a wedged or unplugged camera would hold
// its caller, and resets that take their time.
#include "camsim_internal.h"

namespace {

bool matches(CamSimState *s, uint32_t entry, uint32_t code) {
  camsim_lock(s);
  bool held = s->holding && s->holdEntry == entry &&
              (entry != CAMSIM_CALL_IOCTL || s->holdCode == 0xFFFFFFFFu || s->holdCode == code);
  camsim_unlock(s);
  return held;
}

}  // namespace

extern "C" void camsim_hold_if_scripted(CamSimState *s, uint32_t entry, uint32_t code) {
  if (!matches(s, entry, code)) return;
  InterlockedIncrement(&s->heldNow);
  while (s->holding) Sleep(1);
  InterlockedDecrement(&s->heldNow);
}
