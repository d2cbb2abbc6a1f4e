// The boxes the helper's library raises during a call are shown by the host,
// on the thread that made the call, from its own UvcLq73.dll: a BoxWatcher
// in the 64-bit host sees them as it would in a 32-bit one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "UvcLq73.hpp"
#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::IsEmpty;

namespace {

class BoxRelay : public BridgeTest {
 protected:
  // A refused SetLEDValue on an open camera: one box, "NG: SetLEDValue".
  void refuseNextRequest() {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    uvclq73::sim::refuse(0xFFFFFFFFu, ERROR_GEN_FAILURE, 1);
  }
  std::vector<uvclq73::Box> seen;
};

}  // namespace

TEST_F(BoxRelay, ADismissingWatcherSeesTheBoxAndNoneIsShown) {
  refuseNextRequest();
  {
    uvclq73::BoxWatcher watcher([this](const uvclq73::Box &b) { seen.push_back(b); },
                                uvclq73::BoxWatcher::Mode::Dismiss);
    ASSERT_TRUE(watcher.attached());
    EXPECT_EQ(lib.SetLEDValue(5), 0);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, L"ERROR!!");
  EXPECT_EQ(seen[0].text, L"NG: SetLEDValue");
  EXPECT_EQ(seen[0].threadId, GetCurrentThreadId());
  // A box on screen would have held the call until the observer's OK.
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(lib.CloseDevice(), 1);
}

TEST_F(BoxRelay, AShowingWatcherLeavesTheBoxAWindowOfTheHost) {
  refuseNextRequest();
  uvclq73::BoxWatcher watcher([this](const uvclq73::Box &b) { seen.push_back(b); },
                              uvclq73::BoxWatcher::Mode::Show);
  ASSERT_TRUE(watcher.attached());
  EXPECT_EQ(lib.SetLEDValue(5), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"NG: SetLEDValue");
  std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"NG: SetLEDValue");
  EXPECT_TRUE(shown[0].wellFormed());
  EXPECT_EQ(shown[0].processId, GetCurrentProcessId());
  EXPECT_EQ(shown[0].threadId, GetCurrentThreadId());
}
