// BoxWatcher: every box of the library, the poller's included, reported and
// dismissed or left on screen; the library's own box back once it ends.
#include <cstring>

#include "box_observer.h"
#include "layer_fixture.h"

using namespace uvclq73::test::layer;
using uvclq73::BoxWatcher;
using uvclq73::Camera;

namespace {

class BoxWatcherTest : public LayerTest {};

// In a 64-bit process the poller is the helper's: its box is shown (and
// seen) on the thread of the 64-bit library that shows the poller's boxes.
TEST_F(BoxWatcherTest, SeesThePollersBoxAndDismissesIt) {
  uvclq73::test::BoxObserver screen;  // any box left on screen would show here
  BoxLog log;
  BoxWatcher watcher(log.callback(), BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  Camera camera(uvclq73::Model{});
  uvclq73::sim::refuse(0x1005, 0, 1);
  std::atomic<int> events{0};
  {
    uvclq73::Watcher poller(camera, uvclq73::Switches(), [&](const uvclq73::Event &) { ++events; });
    ASSERT_TRUE(poller.started());
    ASSERT_TRUE(log.waitFor(1));
    std::vector<uvclq73::Box> boxes = log.boxes();
    EXPECT_EQ(boxes[0].caption, L"ERROR!!");
    EXPECT_EQ(boxes[0].text, L"NG: GetPropEx");
    // Neither this thread nor the watcher's window thread: the poller's, or
    // across the bridge the one that shows its boxes here.
    EXPECT_NE(boxes[0].threadId, GetCurrentThreadId());
    EXPECT_NE(boxes[0].threadId, poller.threadId());
    std::vector<uvclq73::sim::Call> refused = uvclq73::sim::ioctls(0x1005);
    ASSERT_FALSE(refused.empty());
    if (sizeof(void *) == 4) {
      EXPECT_EQ(boxes[0].threadId, refused[0].threadId);
    } else {
      EXPECT_NE(boxes[0].threadId, refused[0].threadId);
      HANDLE shower = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, boxes[0].threadId);
      ASSERT_NE(shower, nullptr) << "no thread of this process";
      EXPECT_EQ(GetProcessIdOfThread(shower), GetCurrentProcessId());
      CloseHandle(shower);
    }
  }
  EXPECT_TRUE(camera.close());
  EXPECT_TRUE(screen.all().empty());
}

TEST_F(BoxWatcherTest, ShowModeReportsTheBoxAndLeavesItOnScreen) {
  uvclq73::test::BoxObserver screen;  // answers the box that stays
  BoxLog log;
  BoxWatcher watcher(log.callback(), BoxWatcher::Mode::Show);
  Camera camera(uvclq73::Model{});
  uvclq73::sim::refuse(0xA002, 0);
  EXPECT_FALSE(camera.setLedLevel(3));
  EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"NG: SetLEDValue"});
  EXPECT_EQ(log.boxes()[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(screen.take(), std::vector<std::wstring>{L"NG: SetLEDValue"});
}

// The library's import of MessageBoxW, put back as it was when a test ends:
// a watcher's end that left it taken would otherwise hang every later box of
// the process in the layer's own replacement. The slot is taken with the
// value it holds, so only its end writes (the original, back).
class MessageBoxImport {
 public:
  MessageBoxImport()
      : slot_(uvclq73::findImport(library(), "USER32.dll", "MessageBoxW")),
        original_(value()),
        guard_(library(), slot_, original_) {}

  bool found() const { return slot_ != nullptr; }
  bool untouched() const { return value() == original_; }

 private:
  static HMODULE library() { return GetModuleHandleW(L"UvcLq73.dll"); }
  void *value() const {
    void *v = nullptr;
    if (slot_ != nullptr) std::memcpy(&v, slot_, sizeof v);
    return v;
  }
  void **slot_;
  void *original_;
  uvclq73::ImportSlot guard_;
};

TEST_F(BoxWatcherTest, OneAtATimeAndTheBoxIsBackOnceItEnds) {
  uvclq73::test::BoxObserver screen;
  MessageBoxImport import;
  ASSERT_TRUE(import.found());
  Camera camera(uvclq73::Model{});
  uvclq73::sim::refuse(0xA002, 0);
  BoxLog first;
  {
    BoxWatcher watcher(first.callback(), BoxWatcher::Mode::Dismiss);
    BoxLog second;
    BoxWatcher another(second.callback(), BoxWatcher::Mode::Dismiss);
    ASSERT_TRUE(watcher.attached());
    ASSERT_FALSE(another.attached()) << "a second BoxWatcher took the import the first holds";
    EXPECT_FALSE(camera.setLedLevel(3));
    EXPECT_TRUE(second.boxes().empty());
  }
  ASSERT_TRUE(import.untouched()) << "the watchers' end left the library's MessageBoxW taken";
  EXPECT_EQ(first.texts().size(), 1u);
  EXPECT_TRUE(screen.take().empty());
  EXPECT_FALSE(camera.setLedLevel(3));
  EXPECT_EQ(first.texts().size(), 1u);
  EXPECT_EQ(screen.take(), std::vector<std::wstring>{L"NG: SetLEDValue"});
}

}  // namespace
