#include "watch.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "interrupt.h"
#include "output.h"

namespace lq73ctl {
namespace {

// Text: "zoom 321", "af-event focus=45 flags=0x04". JSON: the event's value
// under "value" whatever the event, its flags beside it where it has them.
void PrintEvent(const uvclq73::Event &event, bool json, const char *indent) {
  const char *name = uvclq73::nameOf(event.kind);
  const char *quantity = event.kind == uvclq73::EventKind::FocusEvent      ? "focus"
                         : event.kind == uvclq73::EventKind::ExposureEvent ? "exposure"
                                                                           : nullptr;
  const auto flags = static_cast<unsigned>(event.flags);
  if (json) {
    JsonLine line;
    line.Text("time", IsoTimestamp()).Text("event", name).Number("value", event.value);
    if (uvclq73::hasFlags(event.kind)) line.Number("flags", flags);
    Line("%s", line.str().c_str());
  } else if (quantity != nullptr) {
    Line("%s%s %s %s=%d flags=0x%02X", indent, Timestamp().c_str(), name, quantity,
         static_cast<int>(event.value), flags);
  } else {
    Line("%s%s %s %d", indent, Timestamp().c_str(), name, static_cast<int>(event.value));
  }
}

}  // namespace

WatchResult Watch(const uvclq73::Camera &camera, uint32_t seconds, const uvclq73::Switches &watched,
                  bool json, const char *indent) {
  WatchResult result;
  std::atomic<unsigned> messages{0};
  uvclq73::Watcher watcher(camera, watched, [&](const uvclq73::Event &event) {
    PrintEvent(event, json, indent);
    ++messages;
  });
  result.started = watcher.started();
  if (result.started) {
    HANDLE interrupt = InterruptEvent();
    WaitForSingleObject(interrupt, seconds > 0 ? seconds * 1000 : INFINITE);
  }
  watcher.stop();
  result.messages = messages.load();
  return result;
}

}  // namespace lq73ctl
