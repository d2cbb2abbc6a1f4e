// camsim_refuse_input.cpp - refuses the requests that carry one value: a
// camera that takes a test value but refuses the write that puts the old
// one back.
#include <string.h>

#include "camsim_internal.h"

extern "C" int camsimRefuseInput(CamSimState *s, uint32_t code, const void *in, uint32_t inSize) {
  if (s->refuseInputCode == 0 || s->refuseInputCode != code || s->refuseInputCount == 0 ||
      in == nullptr || s->refuseInputSize > sizeof s->refuseInput || inSize < s->refuseInputSize ||
      memcmp(in, s->refuseInput, s->refuseInputSize) != 0)
    return 0;
  if (s->refuseInputCount > 0) --s->refuseInputCount;
  return 1;
}
