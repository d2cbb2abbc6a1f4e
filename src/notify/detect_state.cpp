#include "notify/detect_state.h"

#include "UvcLq73.h"

namespace uvclq73::lib {

std::atomic<int32_t> bDetectAf{1};
std::atomic<int32_t> bDetectLed{1};
std::atomic<int32_t> bDetectZoom{1};
std::atomic<int32_t> bDetectAfFlag{1};
std::atomic<int32_t> bDetectAe{1};

std::atomic<int32_t> iLastZoomValue{0};
std::atomic<int32_t> iLastAfValue{0};

std::atomic<HANDLE> hDetectThread{nullptr};

namespace {
const char kStartingMark = 0;
}
const HANDLE kStartingPoller = reinterpret_cast<HANDLE>(const_cast<char *>(&kStartingMark));

}  // namespace uvclq73::lib

extern "C" int32_t LQ73_API Lq73_SetDetectMsg(int32_t af, int32_t led, int32_t zoom, int32_t afFlag,
                                              int32_t ae) {
  uvclq73::lib::bDetectAf.store(af);
  uvclq73::lib::bDetectLed.store(led);
  uvclq73::lib::bDetectZoom.store(zoom);
  uvclq73::lib::bDetectAfFlag.store(afFlag);
  uvclq73::lib::bDetectAe.store(ae);
  return 1;
}
