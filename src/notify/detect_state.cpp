// Lq73_SetDetectMsg: the five switches of the poller (gLibrary.bDetectAf …
// bDetectAe, common/library_state.h).
#include "UvcLq73.h"
#include "common/library_state.h"

using uvclq73::lib::gLibrary;

extern "C" int32_t LQ73_API Lq73_SetDetectMsg(int32_t af, int32_t led, int32_t zoom, int32_t afFlag,
                                              int32_t ae) {
  gLibrary.bDetectAf.store(af);
  gLibrary.bDetectLed.store(led);
  gLibrary.bDetectZoom.store(zoom);
  gLibrary.bDetectAfFlag.store(afFlag);
  gLibrary.bDetectAe.store(ae);
  return 1;
}
