// The five notification switches: one turned off silences its message
// without taking note of the value; all five off end the poller.
#include "poller_test.h"

using namespace uvclq73::test::notify;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Argument positions of Lq73_SetDetectMsg.
enum Switch { kAf, kLed, kZoom, kAfFlag, kAe, kSwitches };

struct SwitchCase {
  const char *name;
  Switch which;
  uint16_t zoom, af;
  uint8_t led, flags;
  Sent expected;
  bool repeats;  // an event, sent at every poll
};

class SwitchOff : public PollerTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  int32_t setAllBut(int off) {
    int32_t s[kSwitches] = {1, 1, 1, 1, 1};
    if (off >= 0) s[off] = 0;
    return lib.SetDetectMsg(s[kAf], s[kLed], s[kZoom], s[kAfFlag], s[kAe]);
  }
};

}  // namespace

TEST_P(SwitchOff, SilencesWithoutStoringAndReportsWhenBackOn) {
  const SwitchCase &c = GetParam();
  ASSERT_EQ(setAllBut(c.which), 1);
  setPage(c.zoom, c.af, c.led, c.flags);
  openAndStart();
  ASSERT_TRUE(waitForPolls(2));
  EXPECT_THAT(host->sent(), IsEmpty()) << "the page changes only what the switch covers";
  if (c.which == kAe) {
    EXPECT_THAT(pollerCalls(kReadExposure), IsEmpty()) << "exposure read while its switch is off";
  }

  // The switch counts from the step that reads it: this poll or the next.
  const size_t switchedAt = reads();
  ASSERT_EQ(setAllBut(-1), 1);
  ASSERT_TRUE(waitForPolls(switchedAt + 2));
  std::vector<Note> notes = host->notes();
  for (const Note &n : notes) {
    EXPECT_EQ(n.sent, c.expected);
    EXPECT_GE(n.poll, switchedAt) << "sent before the switch was turned on";
  }
  if (c.repeats) {
    EXPECT_THAT(host->sentInPoll(switchedAt + 1), ElementsAre(c.expected));
    EXPECT_THAT(host->sentInPoll(switchedAt + 2), ElementsAre(c.expected));
  } else {
    EXPECT_EQ(notes.size(), 1u) << "a value is reported once";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switch, SwitchOff,
    ::testing::Values(SwitchCase{"Zoom", kZoom, 120, 0, 0, 0, zoom(120), false},
                      SwitchCase{"Focus", kAf, 0, 40, 0, 0, focus(40), false},
                      SwitchCase{"Led", kLed, 0, 0, 2, 0, led(2), false},
                      SwitchCase{"FocusEvent", kAfFlag, 0, 0, 0, kAfEvent, focusEvent(0, kAfEvent),
                                 true},
                      SwitchCase{"ExposureEvent", kAe, 0, 0, 0, kAeEvent,
                                 exposureEvent(CAMSIM_DEFAULT_EXPOSURE, kAeEvent), true}),
    [](const ::testing::TestParamInfo<SwitchCase> &i) { return std::string(i.param.name); });

// The poller clears its slot when it ends, so the next start makes another.
TEST_F(PollerTest, AllSwitchesOffEndPollerAndNextStartRunsNewOne) {
  setPage(0, 0, 0, kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  // Held open, so the ended thread's id cannot be given to the next one.
  ThreadHandle first(openLatestPoller());
  ASSERT_NE(first.get(), nullptr);
  const DWORD firstId = GetThreadId(first.get());

  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  ASSERT_TRUE(ended(first.get())) << "the poller runs on with all switches off";
  const size_t readsWhenEnded = reads();
  ASSERT_EQ(lib.SetDetectMsg(1, 1, 1, 1, 1), 1);

  const size_t before = host->notes().size();
  ASSERT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
  ASSERT_TRUE(waitForPolls(readsWhenEnded + 1)) << "no new poller after the start";
  std::vector<DWORD> threads = pollerThreads();
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[0], firstId);
  EXPECT_NE(threads[1], firstId);
  std::vector<Note> notes = host->notes();
  ASSERT_GT(notes.size(), before);
  EXPECT_EQ(notes.back().sent, focusEvent(0, kAfEvent));
}
