// A camera that does not answer, a reset that takes its time, a close
// racing an open: the close is bounded, what arrives meanwhile sees no
// camera at once, and the interface library is never released under a
// thread inside it. Every race is forced by holding a call inside the
// simulated camera until the test lets it go.
#include <atomic>
#include <thread>

#include "expected.h"
#include "poller_test.h"
#include "race_support.h"

using namespace uvclq73::test::notify;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using uvclq73::test::Joined;

namespace {

// The close's bound, with room for a loaded machine; only a close that
// waits for the held call itself would take longer.
constexpr DWORD kCloseBoundMs = 3000;
constexpr DWORD kCloseReturnsMs = kCloseBoundMs + 3 * kPatienceMs;

// Lets a held call go at the end of a scope, however the test ends.
struct HoldScope {
  HoldScope(uint32_t entry, uint32_t code = 0xFFFFFFFFu) { uvclq73::sim::holdCalls(entry, code); }
  ~HoldScope() { uvclq73::sim::releaseHeld(); }
};

class HungRequest : public PollerTest {};

}  // namespace

TEST_F(HungRequest, CloseIsBoundedAndTheLastCallOutReleasesTheLibrary) {
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const int32_t handle = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  HoldScope hold(kCamSimCallIoctl, kTriggerAf);
  std::atomic<int32_t> triggered{-1}, closed{-1};
  std::atomic<ULONGLONG> closeMs{0};
  Joined hung, closer;
  hung.thread = std::thread([&] { triggered = lib.TrigSingleAF(); });
  ASSERT_TRUE(uvclq73::sim::waitHeld(1, kPatienceMs));
  closer.thread = std::thread([&] {
    const ULONGLONG start = GetTickCount64();
    closed = lib.CloseDevice();
    closeMs = GetTickCount64() - start;
  });

  // A third thread, while the close waits: every call answers at once as
  // after the close, none reaches the camera.
  ASSERT_TRUE(lib.waitUntilClosing(kPatienceMs));
  uvclq73::sim::clearCalls();
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_EQ(lib.UserActiveCheck(), 0);
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  EXPECT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 0);
  EXPECT_EQ(closed.load(), -1) << "the calls above should have come during the close's wait";
  EXPECT_THAT(boxes.take(), ElementsAre(kInvalidHandle, kInvalidHandle));
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());

  closer.thread.join();
  EXPECT_EQ(closed.load(), 1);
  EXPECT_LE(closeMs.load(), ULONGLONG{kCloseReturnsMs});
  RecordProperty("close_with_hung_request_ms", std::to_string(closeMs.load()));
  // The held call is still inside: the camera is closed for the host, the
  // library stays loaded and Cam_CloseDevice waits for the call to leave.
  EXPECT_EQ(uvclq73::sim::state().heldNow, 1);
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());

  uvclq73::sim::releaseHeld();
  hung.thread.join();
  EXPECT_EQ(triggered.load(), 1) << "the camera took the held request";
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, handle);
  EXPECT_EQ(closes[0].threadId, uvclq73::sim::ioctls(kTriggerAf).back().threadId)
      << "the last call out closes the camera";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::openHandles(), IsEmpty()) << "cameras the camera still holds open";
  EXPECT_EQ(uvclq73::sim::state().inside, 0);
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, detachesInside);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// A close from the window procedure while a call hangs: the window answers
// again once the bounded close returns, and the poller that sent the
// message ends.
TEST_F(HungRequest, CloseOnTheWindowThreadKeepsTheWindowAnswering) {
  setPage(7, 0, 0, 0);
  HoldScope hold(kCamSimCallIoctl, kTriggerAf);
  std::atomic<int32_t> triggered{-1}, closed{-1};
  Joined hung;
  HANDLE closing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> once{false};
  host->afterNote([&](const Note &) {
    if (once.exchange(true)) return;
    hung.thread = std::thread([&] { triggered = lib.TrigSingleAF(); });
    if (!uvclq73::sim::waitHeld(1, kPatienceMs)) return;
    SetEvent(closing);
    closed = lib.CloseDevice();
  });
  openAndStart();
  ASSERT_EQ(WaitForSingleObject(closing, kPatienceMs), WAIT_OBJECT_0);
  ThreadHandle poller(openLatestPoller());
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(host->hwnd(), WM_NULL, 0, 0, SMTO_BLOCK, kCloseReturnsMs, &answer),
            0)
      << "the window stopped answering";
  EXPECT_EQ(closed.load(), 1);
  EXPECT_TRUE(ended(poller.get()));
  uvclq73::sim::releaseHeld();
  if (hung.thread.joinable()) hung.thread.join();
  host->afterNote(nullptr);
  CloseHandle(closing);
  EXPECT_EQ(triggered.load(), 1);
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// Re-opening the open camera, with a first attempt that fails and a reset
// that is held: the old camera stays the device, the poller keeps polling
// it and another thread's request goes to it without a box.
TEST_F(HungRequest, FailingReopenKeepsTheOpenCamera) {
  setPage(0, 0, 0, 0);
  openAndStart();
  ASSERT_TRUE(waitForReads(1));
  const int32_t first = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  ThreadHandle poller(openLatestPoller());
  uvclq73::sim::setResetDelay(1000);
  uvclq73::sim::failNextOpens(1);
  std::atomic<int32_t> reopened{-1};
  Joined opener;
  {
    HoldScope hold(kCamSimCallReset);
    opener.thread = std::thread([&] { reopened = lib.OpenDevice(kUsbId); });
    ASSERT_TRUE(uvclq73::sim::waitHeld(1, kPatienceMs));
    const size_t at = reads();
    ASSERT_TRUE(waitForReads(at + 2)) << "the poller stopped during the reset";
    EXPECT_EQ(pollerCalls().back().handle, first);
    EXPECT_EQ(lib.TrigSingleAF(), 1);
    EXPECT_EQ(uvclq73::sim::ioctls(kTriggerAf).back().handle, first);
  }
  opener.thread.join();
  EXPECT_EQ(reopened.load(), 1);
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 3u);
  const size_t at = reads();
  ASSERT_TRUE(waitForReads(at + 1));
  EXPECT_EQ(pollerCalls().back().handle, opens[2].result);
  EXPECT_FALSE(ended(poller.get(), 0));
  EXPECT_EQ(pollerThreads().size(), 1u);
  EXPECT_THAT(log().messages(), ::testing::Contains(kRetry));
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// A close that comes while a re-open's reset is held, so that it unloads
// the interface library between the open's attempts: the open loads it
// again and its next attempt succeeds, as if the close had come first.
TEST_F(HungRequest, OpenRacingACloseLoadsTheLibraryAgain) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const int32_t first = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  const uint32_t attaches = uvclq73::sim::state().attaches;
  uvclq73::sim::failNextOpens(1);
  std::atomic<int32_t> reopened{-1}, closed{-1};
  Joined opener, closer;
  {
    HoldScope hold(kCamSimCallReset);
    opener.thread = std::thread([&] { reopened = lib.OpenDevice(kUsbId); });
    ASSERT_TRUE(uvclq73::sim::waitHeld(1, kPatienceMs));
    closer.thread = std::thread([&] { closed = lib.CloseDevice(); });
    ASSERT_TRUE(lib.waitUntilClosing(kPatienceMs));
  }
  closer.thread.join();
  opener.thread.join();
  EXPECT_EQ(closed.load(), 1);
  EXPECT_EQ(reopened.load(), 1);
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, first);
  EXPECT_EQ(uvclq73::sim::state().attaches, attaches + 1) << "loaded again after the close";
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallReset).size(), 1u);
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(uvclq73::sim::ioctls(kReadPage).back().handle, opens[2].result);
  EXPECT_THAT(uvclq73::sim::openHandles(), ElementsAre(opens[2].result))
      << "the close closed the first";
  EXPECT_THAT(log().messages(), ::testing::Contains(kRetry));
  EXPECT_THAT(boxes.take(), IsEmpty());
}
