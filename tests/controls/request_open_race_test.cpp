// A request on one host thread while another thread's open makes a failed
// attempt: the attempt marks the camera closed for a moment, and a request
// that found the camera open just before must still go to that camera, not
// to the handle -1 that the attempt left in the state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "expected.h"
#include "library_test.h"

namespace {

using uvclq73::test::kUsbId;

constexpr int kOpens = 4000;

class RequestOpenRace : public uvclq73::test::LibraryTest {};

TEST_F(RequestOpenRace, RequestGoesToTheCameraItFoundOpen) {
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, answered{0};
  // Silent without a camera, so only a request that reached the camera
  // with a bad handle shows a box ("NG: GetLEDValue").
  std::thread reader([&] {
    while (!done) {
      int32_t level = -1;
      answered += lib.GetLEDValue(&level);
      ++reads;
    }
  });
  int failedOpens = 0;
  for (int i = 0; i < kOpens; ++i) {
    uvclq73::sim::failNextOpens(1);  // one failed attempt, a reset, then the camera
    failedOpens += lib.OpenDevice(kUsbId) != 1;
  }
  done = true;
  reader.join();
  EXPECT_EQ(failedOpens, 0);
  EXPECT_GT(answered.load(), 0) << "the reader never met an open camera";

  std::vector<uvclq73::sim::Call> noCamera;
  for (const uvclq73::sim::Call &c : uvclq73::sim::calls(kCamSimCallIoctl))
    if (c.handle == -1) noCamera.push_back(c);
  EXPECT_TRUE(noCamera.empty()) << noCamera.size() << " of " << reads.load()
                                << " reads went to the camera with handle -1";
  const auto shown = boxes.take();
  EXPECT_TRUE(shown.empty()) << shown.size() << " boxes, first \""
                             << (shown.empty() ? "" : uvclq73::test::narrow(shown[0])) << "\"";
  EXPECT_EQ(lib.CloseDevice(), 1);
}

}  // namespace
