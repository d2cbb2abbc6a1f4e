#include "watch.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "interrupt.h"
#include "output.h"

namespace uvclq73::ctl {
namespace {

// Text: "zoom 321", "af-event focus=45 flags=0x04". JSON: the event's value
// under "value" whatever the event, its flags beside it where it has them.
void printEvent(const uvclq73::Event &event, bool json, const char *indent) {
  const char *name = uvclq73::nameOf(event.kind);
  const char *quantity = event.kind == uvclq73::EventKind::FocusEvent      ? "focus"
                         : event.kind == uvclq73::EventKind::ExposureEvent ? "exposure"
                                                                           : nullptr;
  const auto flags = static_cast<unsigned>(event.flags);
  if (json) {
    JsonLine line;
    line.text("time", isoTimestamp()).text("event", name).number("value", event.value);
    if (uvclq73::hasFlags(event.kind)) line.number("flags", flags);
    printLine("%s", line.str().c_str());
  } else if (quantity != nullptr) {
    printLine("%s%s %s %s=%d flags=0x%02X", indent, timestamp().c_str(), name, quantity,
              static_cast<int>(event.value), flags);
  } else {
    printLine("%s%s %s %d", indent, timestamp().c_str(), name, static_cast<int>(event.value));
  }
}

}  // namespace

WatchResult watch(const uvclq73::Camera &camera, uint32_t seconds, const uvclq73::Switches &watched,
                  bool json, const char *indent) {
  WatchResult result;
  std::atomic<unsigned> messages{0};
  uvclq73::Watcher watcher(camera, watched, [&](const uvclq73::Event &event) {
    printEvent(event, json, indent);
    ++messages;
  });
  result.started = watcher.started();
  if (result.started) {
    HANDLE interrupt = interruptEvent();
    WaitForSingleObject(interrupt, seconds > 0 ? seconds * 1000 : INFINITE);
  }
  watcher.stop();
  result.messages = messages.load();
  return result;
}

}  // namespace uvclq73::ctl
