// The poller's box, reported on the poller's thread and dismissed (32-bit
// only: the poller of a 64-bit host is a thread of its helper, which shows
// its boxes itself).
#include "boxes_fixture.h"
#include "expected.h"
#include "message_window.h"

namespace uvclq73::test::boxes {
namespace {

TEST_F(BoxesTest, ThePollersBoxIsReportedOnItsThreadAndDismissed) {
  Reports reports;
  ASSERT_EQ(Lq73Boxes_Start(LQ73_BOXES_DISMISS, Reports::callback, &reports), LQ73_BOXES_OK);
  MessageWindow window;
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  uvclq73::sim::refuse(kReadPage, 0, 1);
  ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
  ASSERT_TRUE(reports.waitFor(1));
  const Report box = reports.all()[0];
  EXPECT_EQ(box.text, L"NG: GetPropEx");
  EXPECT_EQ(box.caption, L"ERROR!!");
  const std::vector<uvclq73::sim::Call> refused = uvclq73::sim::ioctls(kReadPage);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(box.threadId, refused[0].threadId);
  EXPECT_NE(box.threadId, GetCurrentThreadId());
  EXPECT_NE(box.threadId, window.threadId());
  EXPECT_TRUE(boxes.take().empty()) << "the poller's box was shown";
}

}  // namespace
}  // namespace uvclq73::test::boxes
