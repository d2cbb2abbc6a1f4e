// Starting and ending helpers, over and over, leaves nothing of them in the
// host: no handle (a pipe end kept by the host would also hide the helper's
// end from it).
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
