// An open and a close on two host threads at once: whichever comes second
// wins, and the library's state stays whole either way: a camera open with
// its interface library loaded, or no camera and no interface library. Never
// an open camera whose interface library a close has unloaded, which would
// fail every later request and the close itself.
//
// Holding the simulated camera's lock stalls the open inside Cam_OpenDevice,
// under the library's shared fence, while the close comes and waits for it.
// Both threads share one processor, so that the close's wake-up can overtake
// the rest of the open. Nor may the camera keep a handle that nobody holds:
// a camera opened by an attempt that lost to the close is closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "expected.h"
#include "library_test.h"
#include "race_support.h"

namespace {

using uvclq73::test::Joined;
using uvclq73::test::kUsbId;

constexpr int kRounds = 40;
constexpr DWORD kPatienceMs = 5000;

class OpenCloseRace : public uvclq73::test::LibraryTest {
 protected:
  // The handles opened since the call log was last cleared that the camera
  // still holds open.
  static std::vector<int32_t> openedAndLeftOpen() {
    std::vector<int32_t> left;
    const std::vector<int32_t> open = uvclq73::sim::openHandles();
    for (const uvclq73::sim::Call &c : uvclq73::sim::calls(kCamSimCallOpen))
      if (c.result != -1 && std::find(open.begin(), open.end(), c.result) != open.end())
        left.push_back(c.result);
    return left;
  }
};

TEST_F(OpenCloseRace, LeavesEitherAnOpenCameraOrNone) {
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);  // no poller in the way
  int openWon = 0, closeWon = 0;
  for (int round = 0; round < kRounds; ++round) {
    uvclq73::sim::clearCalls();
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    const int32_t first = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
    int32_t openResult = -1, closeResult = -1;
    std::thread opener, closer;
    {
      uvclq73::sim::Guard stall;
      opener = std::thread([&] {
        SetThreadAffinityMask(GetCurrentThread(), 1);
        openResult = lib.OpenDevice(kUsbId);
      });
      if (!uvclq73::sim::waitInside(5000)) {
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
    EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "round " << round;
    // A re-open replaces the open camera without closing it: when the open
    // stored its handle before the close began, the close closed that one
    // and the round's first camera stays open. Any other camera of the round
    // is closed, above all one that an attempt losing to the close opened.
    EXPECT_EQ(openedAndLeftOpen(), open ? std::vector<int32_t>{} : std::vector<int32_t>{first})
        << "round " << round << ": handles the camera holds open";
    const auto shown = boxes.take();
    ASSERT_TRUE(shown.empty()) << "round " << round << ": \"" << uvclq73::test::narrow(shown[0])
                               << "\" (" << shown.size() << " boxes)";
    (open ? openWon : closeWon)++;
  }
  RecordProperty("open_won", openWon);
  RecordProperty("close_won", closeWon);
}

// The losing attempt forced: the re-open is held inside Cam_OpenDevice until
// the close has begun, so the handle it then gets belongs to nobody. The
// open closes that camera itself and opens again after the close; the close
// closes the camera it found open.
TEST_F(OpenCloseRace, CameraOfAnAttemptThatLostToTheCloseIsClosed) {
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const int32_t first = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  int32_t openResult = -1, closeResult = -1;
  Joined opener, closer;
  uvclq73::sim::holdCalls(kCamSimCallOpen);
  opener.thread = std::thread([&] { openResult = lib.OpenDevice(kUsbId); });
  const bool held = uvclq73::sim::waitHeld(1, kPatienceMs);
  if (held) closer.thread = std::thread([&] { closeResult = lib.CloseDevice(); });
  const bool closing = held && lib.waitUntilClosing(kPatienceMs);
  uvclq73::sim::releaseHeld();
  ASSERT_TRUE(held) << "the re-open never reached Cam_OpenDevice";
  ASSERT_TRUE(closing) << "the close never began";
  closer.thread.join();
  opener.thread.join();
  EXPECT_EQ(closeResult, 1);
  EXPECT_EQ(openResult, 1);

  const std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 3u) << "the first open, the losing attempt, the open after the close";
  const int32_t lost = opens[1].result, last = opens[2].result;
  std::vector<int32_t> closed;
  for (const uvclq73::sim::Call &c : uvclq73::sim::calls(kCamSimCallClose))
    closed.push_back(c.handle);
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed, (std::vector<int32_t>{first, lost}));
  EXPECT_EQ(uvclq73::sim::openHandles(), std::vector<int32_t>{last});
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(uvclq73::sim::ioctls(uvclq73::test::kReadPage).back().handle, last);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_EQ(uvclq73::sim::openHandles(), std::vector<int32_t>{});
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  const auto shown = boxes.take();
  EXPECT_TRUE(shown.empty()) << shown.size() << " boxes, first \""
                             << (shown.empty() ? "" : uvclq73::test::narrow(shown[0])) << "\"";
}

}  // namespace
