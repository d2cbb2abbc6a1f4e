// camsim_faults.cpp - random faults for soak runs: refused requests, failed
// opens and resets, slow requests. A xorshift generator seeded by faultSeed,
// advanced under the lock, so a seed replays the same faults in one thread.
#include "camsim_internal.h"

namespace {

uint32_t next(CamSimState *s) {
  uint32_t x = s->faultSeed ? s->faultSeed : 0x9E3779B9u;  // 0 is a fixed point
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  s->faultSeed = x;
  return x;
}

bool hit(CamSimState *s, uint32_t permille) {
  if (permille == 0 || next(s) % 1000 >= permille) return false;
  ++s->faultsInjected;
  return true;
}

}  // namespace

extern "C" int camsimFaultRefuse(CamSimState *s, uint32_t *lastError) {
  static const uint32_t kErrors[] = {ERROR_GEN_FAILURE, ERROR_SEM_TIMEOUT,
                                     ERROR_DEVICE_NOT_CONNECTED, ERROR_BAD_COMMAND};
  if (!hit(s, s->faultRefusePermille)) return 0;
  *lastError = kErrors[next(s) % (sizeof kErrors / sizeof kErrors[0])];
  return 1;
}

extern "C" int camsimFaultOpen(CamSimState *s) { return hit(s, s->faultOpenFailPermille); }

extern "C" int camsimFaultReset(CamSimState *s) { return hit(s, s->faultResetFailPermille); }

extern "C" uint32_t camsimFaultDelay(CamSimState *s) {
  if (s->faultMaxDelayMs == 0) return 0;
  uint32_t ms = next(s) % (s->faultMaxDelayMs + 1);
  if (ms) ++s->faultsInjected;
  return ms;
}
