// The five kinds of message the poller sends, in the order of the switches
// of Lq73_SetDetectMsg: one row each, shared by --only and the watch output.
#pragma once

#include <cstdint>

#include "UvcLq73.h"

namespace lq73ctl {

enum EventIndex { kFocus, kLed, kZoom, kAfEvent, kAeEvent, kEventKinds };

struct EventKind {
  EventIndex index;
  uint32_t message;
  const char *name;      // as on the command line and in the output
  const char *valueKey;  // wParam's name for the event messages; null: "name value"
};

// Row i is switch i of Lq73_SetDetectMsg(af, led, zoom, afFlag, ae).
constexpr EventKind kEventTable[kEventKinds] = {
    {kFocus, WM_CAM_AF_CHANGED, "focus", nullptr},
    {kLed, WM_CAM_LED_CHANGED, "led", nullptr},
    {kZoom, WM_CAM_ZOOM_CHANGED, "zoom", nullptr},
    {kAfEvent, WM_CAM_AF_FLAG, "af-event", "focus"},
    {kAeEvent, WM_CAM_AE_CHANGED, "ae-event", "exposure"},
};

inline const EventKind *FindEvent(uint32_t message) {
  for (const EventKind &kind : kEventTable)
    if (kind.message == message) return &kind;
  return nullptr;
}

}  // namespace lq73ctl
