// Starting and ending helpers, over and over, leaves nothing of them in the
// host: no handle (a pipe end kept by the host would also hide the helper's
// end from it), the box channels of their pollers included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;

namespace {

class HelperCycles : public BridgeTest {
 protected:
  // A helper started by an open, killed, noticed by the next call; another
  // started, then ended with the library's unload.
  void cycle() {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    ASSERT_TRUE(killHelper(onlyHelper()));
    EXPECT_EQ(lib.TrigSingleAF(), 0);
    EXPECT_THAT(boxes.take(), ElementsAre(std::wstring(LQ73_BRIDGE_BOX_HELPER_ENDED)));
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    const DWORD helper = onlyHelper();
    reload();
    EXPECT_TRUE(waitGone(helper, 0));
  }
  // The same with the poller started, and a box of its own shown through its
  // helper's box channel, each time: one helper killed under it, the next
  // ended by the unload.
  void pollerCycle() {
    for (int helperEnd = 0; helperEnd < 2 && !HasFatalFailure(); ++helperEnd) {
      MessageWindow window;
      ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
      uvclq73::sim::refuse(kReadPage, 0, 1);
      ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
      ASSERT_TRUE(boxes.waitFor(1, 20000));
      EXPECT_THAT(boxes.take(), ElementsAre(std::wstring(L"NG: GetPropEx")));
      const DWORD helper = onlyHelper();
      if (helperEnd == 0) {
        ASSERT_TRUE(killHelper(helper));
        EXPECT_EQ(lib.TrigSingleAF(), 0);
        EXPECT_THAT(boxes.take(), ElementsAre(std::wstring(LQ73_BRIDGE_BOX_HELPER_ENDED)));
      } else {
        reload();
        EXPECT_TRUE(waitGone(helper, 0));
      }
    }
  }
};

}  // namespace

TEST_F(HelperCycles, LeaveNoHandleInTheHost) {
  cycle();  // whatever a first start makes once
  ASSERT_FALSE(HasFatalFailure());
  const int before = handleCount();
  constexpr int kCycles = 8;
  for (int i = 0; i < kCycles && !HasFatalFailure(); ++i) cycle();
  const int after = handleCount();
  // Two helpers a cycle: a handle kept per helper shows as 16 more.
  EXPECT_LE(after, before + 2) << "handles before " << before << ", after " << after;
}

TEST_F(HelperCycles, WithThePollersBoxChannelLeaveNoHandleInTheHost) {
  pollerCycle();
  ASSERT_FALSE(HasFatalFailure());
  const int before = handleCount();
  constexpr int kCycles = 6;
  for (int i = 0; i < kCycles && !HasFatalFailure(); ++i) pollerCycle();
  const int after = handleCount();
  // A box channel's pipes and event kept per helper show as 36 more. Allowed:
  // the 6 of one box channel whose reading thread the thread pool has not
  // finished with when the handles are counted (seen as 3 on two busy cores).
  EXPECT_LE(after, before + 6) << "handles before " << before << ", after " << after;
}
