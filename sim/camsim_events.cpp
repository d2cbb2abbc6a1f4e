// camsim_events.cpp - the focus and exposure events of the camera: a focus
// run ends with the focus event, an exposure set with the exposure event,
// each reported by the next few reads of the property page, whoever reads
// it. Counted in reads, not time, so a test that waits for an event gets it
// however slow the machine.
#include "camsim_internal.h"

namespace {

const uint8_t kFocusEvent = 0x04;
const uint8_t kExposureEvent = 0x01;

uint8_t take(uint32_t &left, uint8_t bit) {
  if (left == 0) return 0;
  --left;
  return bit;
}

}  // namespace

extern "C" void camsimRaiseEvents(CamSimState *s, uint32_t code) {
  if (code == 0xC006) s->afEventReadsLeft = s->eventReads;
  if (code == 0xE026) s->aeEventReadsLeft = s->eventReads;
}

extern "C" uint8_t camsimTakeEvents(CamSimState *s) {
  return uint8_t(take(s->afEventReadsLeft, kFocusEvent) |
                 take(s->aeEventReadsLeft, kExposureEvent));
}
