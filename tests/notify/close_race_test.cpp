// A close that meets the poller mid-poll: it must neither unload the
// interface library under a request nor make the poller report a failure
// of a camera the host closed on purpose.
//
// Holding the simulated camera's lock stalls Cam_CloseDevice, as a driver's
// slow close would, while the poller comes along.
#include <thread>

#include "expected.h"
#include "poller_test.h"
#include "race_support.h"

using namespace uvclq73::test::notify;
using ::testing::Each;
using ::testing::Eq;
using ::testing::IsEmpty;
using uvclq73::test::Joined;

TEST_F(PollerTest, CloseWaitsForPollerRequestInProgress) {
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;
  setPage(0, 0, 0, 0);
  uvclq73::sim::setDelay(400);
  openAndStart();
  ASSERT_TRUE(uvclq73::sim::waitInside(kPatienceMs)) << "the poller never entered its first read";

  ASSERT_EQ(lib.CloseDevice(), 1);
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, detachesInside);
  EXPECT_EQ(uvclq73::sim::state().inside, 0);
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  // The read found the camera still open, so it ended before the close began.
  std::vector<uvclq73::sim::Call> log = uvclq73::sim::calls();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].entry, uint32_t{kCamSimCallOpen});
  EXPECT_EQ(log[1].entry, uint32_t{kCamSimCallIoctl});
  EXPECT_NE(log[1].threadId, testThread);
  EXPECT_EQ(log[1].result, 1);
  EXPECT_EQ(log[2].entry, uint32_t{kCamSimCallClose});
  ThreadHandle poller(OpenThread(SYNCHRONIZE, FALSE, log[1].threadId));
  EXPECT_TRUE(ended(poller.get()));
  EXPECT_THAT(boxes.take(), IsEmpty());
}

namespace {

struct SlowCloseCase {
  const char *name;
  bool reopen;  // another thread opens again while the close is under way
};

class SlowClose : public PollerTest, public ::testing::WithParamInterface<SlowCloseCase> {};

}  // namespace

// The camera counts as closed from the moment the close begins: the poller's
// next poll, which comes while Cam_CloseDevice is stalled, finds no camera
// and the poller ends without a box, whether or not another thread opens
// again meanwhile (that open waits for the close, then succeeds).
TEST_P(SlowClose, MeetsNextPageReadWithoutBox) {
  const SlowCloseCase &c = GetParam();
  setPage(0, 0, 0, 0);
  openAndStart();
  ASSERT_TRUE(waitForReads(1));
  ThreadHandle poller(openLatestPoller());
  ASSERT_NE(poller.get(), nullptr);

  int32_t closed = -1, opened = -1;
  Joined closer, opener;
  camsimLock(&uvclq73::sim::state());
  closer.thread = std::thread([&] { closed = lib.CloseDevice(); });
  const bool stalled = uvclq73::sim::waitInside(kPatienceMs);
  if (c.reopen) opener.thread = std::thread([&] { opened = lib.OpenDevice(kUsbId); });
  const bool pollerEnded = stalled && ended(poller.get());
  camsimUnlock(&uvclq73::sim::state());
  ASSERT_TRUE(stalled) << "the close never reached Cam_CloseDevice";
  EXPECT_TRUE(pollerEnded) << "the poller went on while the camera was being closed";
  closer.thread.join();
  EXPECT_EQ(closed, 1);
  if (c.reopen) {
    opener.thread.join();
    EXPECT_EQ(opened, 1);
    const std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
    EXPECT_THAT(uvclq73::sim::openHandles(), ::testing::ElementsAre(opens[1].result));
  } else {
    EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
    EXPECT_THAT(uvclq73::sim::openHandles(), IsEmpty());
  }
  EXPECT_THAT(boxes.take(), IsEmpty()) << "the host's close shown as a failed read";
}

INSTANTIATE_TEST_SUITE_P(Close, SlowClose,
                         ::testing::Values(SlowCloseCase{"ThenPollerEnds", false},
                                           SlowCloseCase{"AndReopen", true}),
                         [](const ::testing::TestParamInfo<SlowCloseCase> &i) {
                           return std::string(i.param.name);
                         });

// The close comes while the poller sends the focus event, before the
// exposure read: that read finds no camera, which the library reports as
// such ("Invalid device handle"), never as an interface lacking its entry
// point.
TEST_F(PollerTest, CloseBeforeExposureReadReportsNoCamera) {
  setPage(0, 0, 0, kAfEvent | kAeEvent);
  struct Race {
    HANDLE armed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE poller = nullptr;
    bool once = false, stalled = false;
    int32_t closed = -1;
    Joined closer;
    ~Race() {
      CloseHandle(armed);
      if (poller) CloseHandle(poller);
    }
  };
  auto race = std::make_shared<Race>();
  host->afterNote([this, race](const Note &n) {
    if (race->once || n.sent.message != WM_CAM_AF_FLAG) return;
    race->once = true;
    race->poller = openLatestPoller();
    // The poller waits in SendMessageW, outside any request: the close takes
    // the fence at once and keeps it while Cam_CloseDevice is stalled.
    camsimLock(&uvclq73::sim::state());
    race->closer.thread = std::thread([this, race] { race->closed = lib.CloseDevice(); });
    race->stalled = uvclq73::sim::waitInside(kPatienceMs);
    SetEvent(race->armed);
  });
  openAndStart();
  const bool armed = WaitForSingleObject(race->armed, kPatienceMs) == WAIT_OBJECT_0;
  if (armed) Sleep(300);  // the poller passes the read's device check and waits on the fence
  if (armed) camsimUnlock(&uvclq73::sim::state());
  ASSERT_TRUE(armed) << "no focus event";
  ASSERT_TRUE(race->stalled);
  race->closer.thread.join();
  host->afterNote(nullptr);
  EXPECT_EQ(race->closed, 1);
  EXPECT_TRUE(ended(race->poller));
  EXPECT_THAT(pollerCalls(kReadExposure), IsEmpty());
  EXPECT_THAT(boxes.take(), Each(Eq(kInvalidHandle)));
}
