// The poller's boxes of a 64-bit host come over the box channel of its
// helper: a helper that replaces an ended one gets one of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;

namespace {

const std::wstring kPollersBox = L"NG: GetPropEx";

class PollerBoxChannel : public BridgeTest {
 protected:
  // Opens the camera and starts the poller with its first page read refused.
  void startPollerWithRefusedRead() {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    uvclq73::sim::refuse(kReadPage, 0, 1);
    ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
  }
  // The poller's box, shown as a window of this process.
  void expectThePollersBoxHere() {
    ASSERT_TRUE(boxes.waitFor(1, 20000));
    const std::vector<Box> shown = boxes.takeBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kPollersBox);
    EXPECT_TRUE(shown[0].wellFormed());
    EXPECT_EQ(shown[0].processId, GetCurrentProcessId()) << "shown by the helper";
  }
  MessageWindow window;
};

}  // namespace

TEST_F(PollerBoxChannel, AHelperThatReplacesAnEndedOneSendsItsPollersBoxesHere) {
  startPollerWithRefusedRead();
  expectThePollersBoxHere();
  ASSERT_TRUE(killHelper(onlyHelper()));
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(std::wstring(LQ73_BRIDGE_BOX_HELPER_ENDED)));
  startPollerWithRefusedRead();
  expectThePollersBoxHere();
}
