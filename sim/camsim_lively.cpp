// camsim_lively.cpp - a demo camera that moves by itself: zoom, focus, LED,
// events and exposure follow the clock, one step every 700 ms. Deterministic
// from the tick, so a test can place the clock by setting livelyStartTick.
#include "camsim_internal.h"

namespace {

const uint32_t kStepMs = 700;

// 0, 1, .., top, top-1, .., 1, 0, 1, ...
uint32_t triangle(uint32_t n, uint32_t top) {
  uint32_t p = n % (2 * top);
  return p <= top ? p : 2 * top - p;
}

void put16(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

extern "C" void camsimLivelyUpdate(CamSimState *s) {
  if (!s->lively) return;
  DWORD now = GetTickCount();
  if (!s->livelyStartTick) s->livelyStartTick = now;
  uint32_t step = (now - s->livelyStartTick) / kStepMs;

  put16(s->propertyPage + 8, 100 + 25 * triangle(step, 12));      // 100..400
  put16(s->propertyPage + 10, 20 + 10 * triangle(step / 2, 10));  // 20..120
  s->propertyPage[16] = uint8_t((step / 4) % 7);
  uint8_t flags = 0;
  if (step % 5 == 4) flags |= 4;  // focus event
  if (step % 7 == 6) flags |= 1;  // exposure event, announcing the new value below
  s->propertyPage[19] = flags;
  s->exposureValue = 200 + 100 * (((step + 1) / 7) % 8);
}
