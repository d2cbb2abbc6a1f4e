// What one poll sends for what the camera reports: which messages, their
// order and arguments, and the boxes of refused reads.
#include <algorithm>

#include "poller_test.h"

using namespace uvclq73::test::notify;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

struct PollCase {
  const char *name;
  uint16_t zoom, af;
  uint8_t led, flags;
  uint32_t exposure;
  std::vector<std::vector<Sent>> polls;  // what each of the first polls sends
};

class PollMessages : public PollerTest, public ::testing::WithParamInterface<PollCase> {};

}  // namespace

// The last values start at 0, so a page of zeros changes nothing.
TEST_P(PollMessages, SendWhatChangedInFixedOrder) {
  const PollCase &c = GetParam();
  setPage(c.zoom, c.af, c.led, c.flags);
  uvclq73::sim::setExposure(c.exposure, 1);
  openAndStart();
  ASSERT_TRUE(waitForPolls(c.polls.size()));

  for (size_t k = 0; k < c.polls.size(); ++k)
    EXPECT_THAT(host->sentInPoll(k + 1), ElementsAreArray(c.polls[k])) << "poll " << k + 1;
  for (const Note &n : host->notes()) {
    EXPECT_TRUE(n.msg.sent) << n.sent << " was posted, not sent";
    EXPECT_NE(n.poll, 0u) << n.sent << " before the first read";
  }

  // An exposure event costs one exposure read per poll, on the poller thread.
  std::vector<DWORD> threads = pollerThreads();
  ASSERT_EQ(threads.size(), 1u);
  std::vector<uvclq73::sim::Call> exposureReads = pollerCalls(kReadExposure);
  if (c.flags & kAeEvent) {
    EXPECT_GE(exposureReads.size(), c.polls.size());
  } else {
    EXPECT_THAT(exposureReads, IsEmpty());
  }
  for (const uvclq73::sim::Call &r : exposureReads) EXPECT_EQ(r.threadId, threads[0]);
}

INSTANTIATE_TEST_SUITE_P(
    FirstPolls, PollMessages,
    ::testing::Values(
        PollCase{"UnchangedPageSendsNothing", 0, 0, 0, 0, 500, {{}, {}}},
        PollCase{"LedLevelOnce", 0, 0, 2, 0, 500, {{led(2)}, {}, {}}},
        PollCase{"ZoomThenFocus", 120, 40, 0, 0, 500, {{zoom(120), focus(40)}, {}}},
        PollCase{"AllInOrder",
                 120,
                 40,
                 2,
                 kAfEvent | kAeEvent,
                 900,
                 {{zoom(120), focus(40), led(2), focusEvent(40, 5), exposureEvent(900, 5)},
                  {focusEvent(40, 5), exposureEvent(900, 5)}}},
        // The events carry the whole flags byte, other bits included.
        PollCase{
            "FocusEventEveryPoll",
            0,
            40,
            0,
            0x86,
            500,
            {{focus(40), focusEvent(40, 0x86)}, {focusEvent(40, 0x86)}, {focusEvent(40, 0x86)}}},
        PollCase{"ExposureEventEveryPoll",
                 0,
                 0,
                 0,
                 0x83,
                 777,
                 {{exposureEvent(777, 0x83)}, {exposureEvent(777, 0x83)}}},
        // 16-bit positions are widened without sign, and levels are not checked.
        PollCase{"WidePositions", 0xFFFF, 0x8001, 0, 0, 500, {{zoom(0xFFFF), focus(0x8001)}, {}}},
        PollCase{"LedOutOfRange", 0, 0, 0xFF, 0, 500, {{led(0xFF)}, {}}}),
    [](const ::testing::TestParamInfo<PollCase> &i) { return std::string(i.param.name); });

// The event carries the focus position and the whole flags byte at every
// poll, one pause apart.
TEST_F(PollerTest, FocusEventArrivesOncePerPeriod) {
  constexpr size_t kPolls = 5;
  setPage(0, 40, 0, 0x80 | kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(kPolls));
  std::vector<Note> events;
  for (const Note &n : host->notes())
    if (n.sent.message == WM_CAM_AF_FLAG) events.push_back(n);
  ASSERT_GE(events.size(), kPolls);
  for (size_t k = 0; k < kPolls; ++k) {
    EXPECT_EQ(events[k].poll, k + 1);
    EXPECT_EQ(events[k].sent, focusEvent(40, 0x80 | kAfEvent));
  }
  // The poller waits in SendMessageW until the window has the message, and
  // only then pauses: no gap can be shorter than the pause. A loaded machine
  // may stretch any gap, but hardly every one; the shortest tells a pause of
  // 300 ms from one of twice that.
  double shortest = 1e9;
  for (size_t k = 1; k < kPolls; ++k) {
    const double gap =
        uvclq73::test::MessageWindow::seconds(events[k - 1].msg.qpc, events[k].msg.qpc);
    EXPECT_GE(gap, 0.29) << "between polls " << k << " and " << k + 1;
    shortest = std::min(shortest, gap);
  }
  EXPECT_LT(shortest, 0.55);
}

// ---- Refused reads ------------------------------------------------------

namespace {

struct RefusalCase {
  const char *name;
  uint32_t code;
  int32_t count;
  uint8_t flags;
  std::vector<std::wstring> boxes;
  std::vector<std::vector<Sent>> polls;
};

class PollRefusals : public PollerTest, public ::testing::WithParamInterface<RefusalCase> {};

}  // namespace

// A refused read shows its box on the poller thread, the poll sends nothing
// the read would have given, and the poller goes on once the box is gone.
// Across the bridge the box is shown in this process too, by the 64-bit
// library's thread that shows the poller's boxes (the poller is the helper's).
TEST_P(PollRefusals, ShowBoxOnPollerThreadAndPollingGoesOn) {
  const RefusalCase &c = GetParam();
  setPage(0, 40, 0, c.flags);
  uvclq73::sim::refuse(c.code, ERROR_GEN_FAILURE, c.count);
  openAndStart();
  ASSERT_TRUE(waitForPolls(c.polls.size()));

  for (size_t k = 0; k < c.polls.size(); ++k)
    EXPECT_THAT(host->sentInPoll(k + 1), ElementsAreArray(c.polls[k])) << "poll " << k + 1;
  std::vector<DWORD> threads = pollerThreads();
  ASSERT_EQ(threads.size(), 1u);
  std::vector<uvclq73::test::Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), c.boxes.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, c.boxes[i]);
    EXPECT_EQ(shown[i].processId, GetCurrentProcessId()) << "box " << i << " shown elsewhere";
    if (!kBridged) {
      EXPECT_EQ(shown[i].threadId, threads[0]) << "box " << i << " not on the poller thread";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Poll, PollRefusals,
    ::testing::Values(
        RefusalCase{"PageReadTwice",
                    kReadPage,
                    2,
                    kAfEvent,
                    {L"NG: GetPropEx", L"NG: GetPropEx"},
                    {{}, {}, {focus(40), focusEvent(40, kAfEvent)}, {focusEvent(40, kAfEvent)}}},
        RefusalCase{"ExposureReadOnce",
                    kReadExposure,
                    1,
                    kAfEvent | kAeEvent,
                    {L"NG: Lq73_GetExpValue"},
                    {{focus(40), focusEvent(40, 5)}, {focusEvent(40, 5), exposureEvent(500, 5)}}}),
    [](const ::testing::TestParamInfo<RefusalCase> &i) { return std::string(i.param.name); });
