// The poller's box, in both halves: reported and dismissed, or shown when
// nothing watches, in this process, and the poller goes on polling once it
// is gone. In a 64-bit process the poller is a thread of the helper: its box
// comes over the box channel and is shown here by a thread of the 64-bit
// library, the thread the report names.
#include "boxes_fixture.h"
#include "expected.h"
#include "message_window.h"

namespace uvclq73::test::boxes {
namespace {

constexpr uint32_t kLedLevel = 5;

class PollerBox : public BoxesTest {
 protected:
  // The poller's first page read refused ("NG: GetPropEx"); the LED level it
  // reads next, once the box is gone, is its first message.
  void startPollerWithRefusedRead() {
    ASSERT_EQ(lib.SetDetectMsg(0, 1, 0, 0, 0), 1);
    uvclq73::sim::setPage({0x1234, 0x5678, static_cast<int32_t>(kLedLevel), 1, 0});
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    uvclq73::sim::refuse(kReadPage, 0, 1);
    ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
  }
  // The poller went on after its box: its next poll's message arrived.
  void expectThePollerWentOn() {
    ASSERT_TRUE(window.waitForCount(1, 20000)) << "no message after the box";
    EXPECT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
    const std::vector<Msg> got = window.messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_CAM_LED_CHANGED));
    EXPECT_EQ(got[0].wParam, WPARAM{kLedLevel});
  }
  MessageWindow window;
};

// Whether `threadId` is a thread of this process.
bool ofThisProcess(uint32_t threadId) {
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
  if (thread == nullptr) return false;
  const DWORD process = GetProcessIdOfThread(thread);
  CloseHandle(thread);
  return process == GetCurrentProcessId();
}

TEST_F(PollerBox, IsReportedAndDismissedAndThePollerGoesOn) {
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  startPollerWithRefusedRead();
  ASSERT_TRUE(reports.waitFor(1));
  const Report box = reports.all()[0];
  EXPECT_EQ(box.text, L"NG: GetPropEx");
  EXPECT_EQ(box.caption, L"ERROR!!");
  EXPECT_NE(box.threadId, GetCurrentThreadId());
  EXPECT_NE(box.threadId, window.threadId());
  EXPECT_TRUE(ofThisProcess(box.threadId));
  const std::vector<uvclq73::sim::Call> refused = uvclq73::sim::ioctls(kReadPage);
  ASSERT_FALSE(refused.empty());
  if (sizeof(void *) == 4) {
    EXPECT_EQ(box.threadId, refused[0].threadId) << "the poller's own thread";
  } else {
    EXPECT_NE(box.threadId, refused[0].threadId) << "the helper's poller, not this process's";
  }
  expectThePollerWentOn();
  EXPECT_EQ(reports.all().size(), 1u);
  EXPECT_TRUE(boxes.take().empty()) << "the poller's box was shown";
}

TEST_F(PollerBox, IsShownInThisProcessWhenNothingWatches) {
  startPollerWithRefusedRead();
  ASSERT_TRUE(boxes.waitFor(1, 20000));
  const std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"NG: GetPropEx");
  EXPECT_TRUE(shown[0].wellFormed());
  EXPECT_EQ(shown[0].processId, GetCurrentProcessId()) << "shown by the helper";
  EXPECT_NE(shown[0].threadId, GetCurrentThreadId());
  expectThePollerWentOn();
}

}  // namespace
}  // namespace uvclq73::test::boxes
