// Many short camera sessions with the poller running across them: opens,
// starts and closes race the poller's requests, which the simulated camera
// slows down, so that closes often come while the poller is inside one.
#include "poller_test.h"

#include <iostream>
#include <map>

using namespace lq73notify;

namespace {

class NotifyStress : public PollerTest {};

constexpr int kCycles = 4000;

}  // namespace

// Boxes allowed: "Invalid device handle" on the poller's thread. A close may
// land between the poller's page read and its exposure read; that read then
// finds no camera and says so, as it would for the host. Nothing else: a
// read that saw the camera open must not fail for the close (no "NG: ..."),
// and no request may find the interface library gone ("cannot access: ...").
TEST_F(NotifyStress, OpenStartCloseCyclesKeepRequestsSafe) {
  const uint32_t detachesInside = camsim::state().detachWhileInside;
  const ThreadCount threadsBefore = threadCount();
  int failedOpens = 0, failedStarts = 0, failedCloses = 0, closesWhileInside = 0;
  size_t pollerReads = 0, exposureReads = 0;
  auto tally = [&] {
    pollerReads += pollerCalls(kReadPage).size();
    exposureReads += pollerCalls(kReadExposure).size();
    camsim::clearCalls();
  };

  for (int i = 0; i < kCycles; ++i) {
    camsim::setDelay(1 + i % 3);
    // New values now and then, so that polls also send value messages.
    setPage(static_cast<uint16_t>(100 + i % 5), 40, static_cast<uint8_t>(i % 7),
            kAfEvent | kAeEvent);
    failedOpens += lib.OpenDevice(kUsbId) != 1;
    // Every tenth start finds all switches off: a new poller ends at once, a
    // running one may end at its next top of poll.
    const bool quiet = i % 10 == 9;
    if (quiet) lib.SetDetectMsg(0, 0, 0, 0, 0);
    failedStarts += lib.StartThreadToDetectPropChange(host->hwnd()) != 1;
    if (quiet) lib.SetDetectMsg(1, 1, 1, 1, 1);
    if (i % 2) {
      int32_t level = -1;
      lib.GetLEDValue(&level);  // a host request beside the poller's
    }
    closesWhileInside += camsim::state().inside != 0;
    failedCloses += lib.CloseDevice() != 1;
    if (i % 200 == 199) tally();
  }
  tally();
  ASSERT_TRUE(newThreadsEnded(threadsBefore, 1)) << "a poller outlived the last close";

  EXPECT_EQ(failedOpens, 0);
  EXPECT_EQ(failedStarts, 0);
  EXPECT_EQ(failedCloses, 0);
  EXPECT_EQ(camsim::state().detachWhileInside, detachesInside)
      << "cam_interface.dll was unloaded under a request";
  EXPECT_FALSE(camsim::interfaceLoaded());

  std::map<std::wstring, int> shown;
  for (const lq73test::Box &b : boxes.takeBoxes()) {
    ++shown[b.text];
    if (b.text == L"Invalid device handle")
      EXPECT_NE(b.threadId, testThread) << "the host's own calls had an open camera";
    else
      ADD_FAILURE() << "box \"" << lq73test::narrow(b.text) << "\" on thread " << b.threadId;
  }

  const long pollers = threadCount().started - threadsBefore.started;
  std::cout << "pollers " << pollers << ", poller page reads " << pollerReads
            << ", exposure reads " << exposureReads << ", closes while inside "
            << closesWhileInside << ", messages " << host->notes().size() << "\n";
  for (const auto &[text, count] : shown)
    std::cout << "box x" << count << ": " << lq73test::narrow(text) << "\n";
  // Without polls during the cycles the test proves nothing.
  EXPECT_GT(pollerReads, 0u);
  EXPECT_GT(pollers, 1);
}
