// Decoding of the poller's window messages.
#include <gtest/gtest.h>

#include <cstring>

#include "UvcLq73.hpp"

using uvclq73::Event;
using uvclq73::EventKind;

TEST(Events, EveryCameraMessageDecodes) {
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    EventKind kind;
    int32_t value;
    uint8_t flags;
    const char *name;
  };
  const Case cases[] = {
      {WM_CAM_AF_CHANGED, 45, 0x77, EventKind::Focus, 45, 0, "focus"},  // lParam is not flags
      {WM_CAM_LED_CHANGED, 9, 0, EventKind::Led, 9, 0, "led"},          // unchecked level
      {WM_CAM_ZOOM_CHANGED, 321, 0, EventKind::Zoom, 321, 0, "zoom"},
      {WM_CAM_AF_FLAG, 40, 0x104, EventKind::FocusEvent, 40, 0x04, "af-event"},  // flags byte
      {WM_CAM_AE_CHANGED, 0xFFFFFFFFu, 0x05, EventKind::ExposureEvent, -1, 0x05, "ae-event"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Event> event = uvclq73::decodeEvent(c.message, c.wParam, c.lParam);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->value, c.value);
    EXPECT_EQ(event->flags, c.flags);
    EXPECT_STREQ(uvclq73::nameOf(c.kind), c.name);
    EXPECT_EQ(uvclq73::rowOf(c.kind).message, c.message);
  }
}

TEST(Events, OtherMessagesAreNoEvents) {
  for (UINT message : {0x3000u, 0x3006u, static_cast<UINT>(WM_TIMER), static_cast<UINT>(WM_APP)})
    EXPECT_FALSE(uvclq73::decodeEvent(message, 1, 1).has_value()) << message;
}
