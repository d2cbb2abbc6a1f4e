// UvcLq73Boxes.dll through its C interface, in this process: the boxes of
// failing calls reported and dismissed or shown, the answers of Start and
// Stop, a library loaded and unloaded under a watch, and the ends of a watch
// while a box is up.
#include <atomic>

#include "bounded_thread.h"
#include "boxes_fixture.h"
#include "expected.h"

namespace uvclq73::test::boxes {
namespace {

constexpr DWORD kJoinLimitMs = 30000;

const std::wstring kCaption = L"ERROR!!";
const std::wstring kLedRefused = L"NG: SetLEDValue";

// A call that fails with a box, and where the library raised it.
struct FailingCall {
  const char *name;
  std::wstring text;
  uint32_t code;  // the request refused; 0: none, no camera is open
  int32_t (*call)(Lq73Library &lib);
};

void PrintTo(const FailingCall &c, std::ostream *os) { *os << c.name; }

const FailingCall kFailingCalls[] = {
    {"TrigSingleAFWithoutCamera", kInvalidHandle, 0,
     [](Lq73Library &lib) { return lib.TrigSingleAF(); }},
    {"SetLEDValueRefused", kLedRefused, kSetLed,
     [](Lq73Library &lib) { return lib.SetLEDValue(3); }},
};

class FailingCalls : public BoxesTest, public ::testing::WithParamInterface<FailingCall> {};

// In a 64-bit process the refused request is made by the helper: its box is
// relayed to this process and reported on the thread that made the call.
TEST_P(FailingCalls, ReturnTheirFailureWithTheBoxReportedAndDismissed) {
  const FailingCall &c = GetParam();
  if (c.code != 0) {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    uvclq73::sim::refuse(c.code, 0);
  }
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  EXPECT_EQ(Lq73Boxes_IsWatching(), 1);
  EXPECT_EQ(c.call(lib), 0);
  const std::vector<Report> got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, c.text);
  EXPECT_EQ(got[0].caption, kCaption);
  EXPECT_EQ(got[0].threadId, GetCurrentThreadId());
  if (c.code != 0) {
    const std::vector<uvclq73::sim::Call> refused = uvclq73::sim::ioctls(c.code);
    ASSERT_FALSE(refused.empty());
    EXPECT_TRUE(onCallingThread(refused.back().threadId));
    EXPECT_EQ(refused.back().threadId != GetCurrentThreadId(), kBridged)
        << "the refused request ran on the wrong side of the bridge";
  }
  EXPECT_TRUE(boxes.take().empty()) << "a dismissed box was shown";
}

INSTANTIATE_TEST_SUITE_P(Boxes, FailingCalls, ::testing::ValuesIn(kFailingCalls),
                         [](const auto &param) { return std::string(param.param.name); });

int32_t failWithoutCamera(Lq73Library &lib) { return lib.TrigSingleAF(); }

TEST_F(BoxesTest, ShowModeReportsTheBoxThenShowsIt) {
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_SHOW, Reports::callback, &reports), LQ73_BOXES_OK);
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(reports.texts(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
}

TEST_F(BoxesTest, StartAndStopAnswerForTheStateTheyFind) {
  Reports first, second;
  EXPECT_EQ(Lq73Boxes_Stop(), LQ73_BOXES_NOT_STARTED);
  for (int32_t mode : {0, 3, -1})
    EXPECT_EQ(Lq73Boxes_Start(mode, Reports::callback, &first), LQ73_BOXES_BAD_MODE) << mode;
  EXPECT_EQ(Lq73Boxes_IsWatching(), 0);
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle}) << "a bad mode started";

  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &first), LQ73_BOXES_OK);
  EXPECT_EQ(Lq73Boxes_Start(LQ73_BOXES_SHOW, Reports::callback, &second),
            LQ73_BOXES_ALREADY_STARTED);
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(first.texts().size(), 1u);
  EXPECT_TRUE(second.all().empty()) << "a second Start replaced the first's callback";
  EXPECT_TRUE(boxes.take().empty()) << "a second Start replaced the first's mode";

  EXPECT_EQ(Lq73Boxes_Stop(), LQ73_BOXES_OK);
  EXPECT_EQ(Lq73Boxes_IsWatching(), 0);
  EXPECT_EQ(librarySlotValue(), realMessageBox()) << "Stop left the library's MessageBoxW taken";
  EXPECT_EQ(Lq73Boxes_Stop(), LQ73_BOXES_NOT_STARTED);
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(first.texts().size(), 1u);
}

// A host of another language loads the library at its first call, after the
// watch began; every library loaded while the watch lasts is watched.
TEST_F(BoxesTest, FollowsTheLibraryThroughItsUnloadsAndLoads) {
  ASSERT_TRUE(lib.unload());
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  EXPECT_EQ(Lq73Boxes_IsWatching(), 0);
  for (size_t load = 1; load <= 2; ++load) {
    // Taken at its load: the first box is seen before anything else asks.
    ASSERT_TRUE(lib.load()) << lib.error();
    EXPECT_EQ(failWithoutCamera(lib), 0);
    EXPECT_EQ(reports.texts().size(), load);
    EXPECT_TRUE(boxes.take().empty()) << "load " << load;
    EXPECT_EQ(Lq73Boxes_IsWatching(), 1) << "load " << load;
    ASSERT_TRUE(lib.unload());
    EXPECT_EQ(Lq73Boxes_IsWatching(), 0) << "load " << load;
  }
  // Unloaded under the watch, the library is left alone by Stop, and loaded
  // again afterwards it is as it was.
  EXPECT_EQ(Lq73Boxes_Stop(), LQ73_BOXES_OK);
  ASSERT_TRUE(lib.load()) << lib.error();
  EXPECT_EQ(librarySlotValue(), realMessageBox());
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(reports.texts().size(), 2u);
}

TEST_F(BoxesTest, StopWaitsForACallbackUnderWayOnAnotherThread) {
  Reports reports;
  reports.hold();
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  std::atomic<int32_t> result{-1};
  BoundedThread caller;
  caller.start([&] { result = failWithoutCamera(lib); });
  ASSERT_TRUE(reports.waitFor(1));

  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int32_t> stop{-1};
  BoundedThread stopper;
  stopper.start([&] {
    stop = Lq73Boxes_Stop();
    SetEvent(stopped);
  });
  // However long this waits, a Stop that waits for the callback is still
  // waiting: only one that does not can have returned.
  EXPECT_EQ(WaitForSingleObject(stopped, 1000), static_cast<DWORD>(WAIT_TIMEOUT))
      << "Stop returned while the callback was still running";
  reports.release();
  stopper.join(kJoinLimitMs, "Stop, after the callback returned");
  caller.join(kJoinLimitMs, "the failing call, after the callback returned");
  CloseHandle(stopped);
  EXPECT_EQ(stop, LQ73_BOXES_OK);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(boxes.take().empty()) << "the box under way at the Stop was shown";
}

TEST_F(BoxesTest, StopLeavesABoxOnScreenUpAndReturns) {
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_SHOW, Reports::callback, &reports), LQ73_BOXES_OK);
  boxes.hold(true);
  std::atomic<int32_t> result{-1};
  BoundedThread caller;
  caller.start([&] { result = failWithoutCamera(lib); });
  ASSERT_TRUE(reports.waitFor(1));
  ASSERT_TRUE(boxes.waitFor(1)) << "the reported box did not show";

  std::atomic<int32_t> stop{-1};
  BoundedThread stopper;
  stopper.start([&] { stop = Lq73Boxes_Stop(); });
  stopper.join(kJoinLimitMs, "Stop while a box is on screen");
  EXPECT_EQ(stop, LQ73_BOXES_OK);
  EXPECT_EQ(result, -1) << "the call returned before its box was dismissed";

  boxes.hold(false);  // the box is dismissed now, and its call returns
  caller.join(kJoinLimitMs, "the call whose box was dismissed");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(reports.texts().size(), 1u) << "a box after the Stop was reported";
}

TEST_F(BoxesTest, StopFromInsideTheCallbackEndsTheWatch) {
  Reports reports;
  reports.onReport([](Reports &r) { r.stopResult = Lq73Boxes_Stop(); });
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  std::atomic<int32_t> result{-1};
  BoundedThread caller;
  caller.start([&] { result = failWithoutCamera(lib); });
  caller.join(kJoinLimitMs, "a call whose box's callback calls Stop");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reports.stopResult, LQ73_BOXES_OK);
  EXPECT_TRUE(boxes.take().empty()) << "the box of the callback that stopped was shown";
  EXPECT_EQ(Lq73Boxes_IsWatching(), 0);
  EXPECT_EQ(failWithoutCamera(lib), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>{kInvalidHandle});
  EXPECT_EQ(reports.texts().size(), 1u);
}

}  // namespace
}  // namespace uvclq73::test::boxes
