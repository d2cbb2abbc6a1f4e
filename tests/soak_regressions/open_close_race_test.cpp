// An open and a close on two host threads at once: whichever comes second
// wins, and the library's state stays whole either way: a camera open with
// its interface library loaded, or no camera and no interface library. Never
// an open camera whose interface library a close has unloaded, which would
// fail every later request and the close itself.
//
// Holding the simulated camera's lock stalls the open inside Cam_OpenDevice,
// under the library's shared fence, while the close comes and waits for it.
// Both threads share one processor, so that the close's wake-up can overtake
// the rest of the open.
#include <gtest/gtest.h>

#include <thread>

#include "expected.h"
#include "library_test.h"

namespace {

using lq73test::kUsbId;

constexpr int kRounds = 40;

class OpenCloseRace : public lq73test::LibraryTest {};

TEST_F(OpenCloseRace, LeavesEitherAnOpenCameraOrNone) {
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);  // no poller in the way
  int openWon = 0, closeWon = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    int32_t openResult = -1, closeResult = -1;
    std::thread opener, closer;
    {
      camsim::Guard stall;
      opener = std::thread([&] {
        SetThreadAffinityMask(GetCurrentThread(), 1);
        openResult = lib.OpenDevice(kUsbId);
      });
      if (!camsim::waitInside(5000)) {
        ADD_FAILURE() << "the open never reached Cam_OpenDevice";
        break;
      }
      closer = std::thread([&] {
        SetThreadAffinityMask(GetCurrentThread(), 1);
        closeResult = lib.CloseDevice();
      });
      Sleep(50);  // the close waits for the open's request to end
    }
    opener.join();
    closer.join();
    EXPECT_EQ(openResult, 1);
    EXPECT_EQ(closeResult, 1);

    // Whole state: an open camera answers and closes; none leaves nothing.
    int32_t level = -1;
    const bool open = lib.GetLEDValue(&level) == 1;
    EXPECT_EQ(lib.CloseDevice(), open ? 1 : 0) << "round " << round;
    EXPECT_FALSE(camsim::interfaceLoaded()) << "round " << round;
    const auto shown = boxes.take();
    ASSERT_TRUE(shown.empty()) << "round " << round << ": \"" << lq73test::narrow(shown[0])
                               << "\" (" << shown.size() << " boxes)";
    (open ? openWon : closeWon)++;
  }
  RecordProperty("open_won", openWon);
  RecordProperty("close_won", closeWon);
}

}  // namespace
