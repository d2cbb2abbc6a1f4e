// Watcher: decoded events on its own thread, and an end that leaves no
// poller behind before the camera closes.
#include <atomic>
#include <cstring>
#include <thread>

#include "bridged.h"
#include "import_hook.h"
#include "layer_fixture.h"
#include "race_support.h"

using namespace uvclq73::test::layer;
using uvclq73::Camera;
using uvclq73::Event;
using uvclq73::EventKind;

namespace {

class WatcherTest : public LayerTest {};

// Takes this program's import of Lq73_SetDetectMsg while it lives, and
// signals once the switches are being turned all off: what a watcher's stop
// does on the watcher's thread, after stop() has begun.
class SwitchOffSpy {
 public:
  SwitchOffSpy()
      : hook_(GetModuleHandleW(nullptr), "UvcLq73.dll", "Lq73_SetDetectMsg",
              reinterpret_cast<void *>(&SwitchOffSpy::replacement)) {
    void *original = hook_.original();
    std::memcpy(&original_, &original, sizeof original_);
    active = this;
  }
  ~SwitchOffSpy() { active = nullptr; }
  SwitchOffSpy(const SwitchOffSpy &) = delete;
  SwitchOffSpy &operator=(const SwitchOffSpy &) = delete;

  bool attached() const { return hook_.installed(); }
  bool waitForSwitchOff(DWORD limitMs) const {
    return WaitForSingleObject(switchedOff_.get(), limitMs) == WAIT_OBJECT_0;
  }

 private:
  using SetDetectMsg = int32_t(LQ73_API *)(int32_t, int32_t, int32_t, int32_t, int32_t);

  static int32_t LQ73_API replacement(int32_t af, int32_t led, int32_t zoom, int32_t afFlag,
                                      int32_t ae) {
    // Signalled as the call begins: in a 64-bit process the call returns
    // only once the poller, which the test lets go on this signal, has ended.
    if (af == 0 && led == 0 && zoom == 0 && afFlag == 0 && ae == 0)
      SetEvent(active->switchedOff_.get());
    return active->original_(af, led, zoom, afFlag, ae);
  }

  static inline SwitchOffSpy *active = nullptr;
  uvclq73::detail::EventHandle switchedOff_;
  SetDetectMsg original_ = nullptr;
  uvclq73::test::ImportHook hook_;  // last: taken once the rest is ready, given back first
};

// Events collected on the watcher's thread, waited for without polling.
struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  std::vector<DWORD> threads;
  uvclq73::Watcher::Callback callback() {
    return [this](const Event &e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(e);
      threads.push_back(GetCurrentThreadId());
      changed.notify_all();
    };
  }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= n; });
  }
};

TEST_F(WatcherTest, HandsEachMessageDecodedToTheCallbackOnItsThread) {
  uvclq73::sim::setPage({321, 45, 2, 1, LQ73_EVENT_AF});
  Camera camera(uvclq73::Model{});
  EventLog log;
  uvclq73::Watcher watcher(
      camera, uvclq73::Switches::none().set(EventKind::Zoom, true).set(EventKind::FocusEvent, true),
      log.callback());
  ASSERT_TRUE(watcher.started());
  ASSERT_TRUE(log.waitFor(2));
  watcher.stop();
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.events[0].kind, EventKind::Zoom);
  EXPECT_EQ(log.events[0].value, 321);
  EXPECT_EQ(log.events[1].kind, EventKind::FocusEvent);
  EXPECT_EQ(log.events[1].value, 45);
  EXPECT_EQ(log.events[1].flags, LQ73_EVENT_AF);
  for (DWORD thread : log.threads) {
    EXPECT_EQ(thread, watcher.threadId());
    EXPECT_NE(thread, GetCurrentThreadId());
  }
}

// A camera that changes zoom, focus and LED and raises both events at once:
// a watcher given one switch gets that kind alone. Once the poller has read
// the page again, every message of the poll before was delivered.
class OneSwitch : public WatcherTest, public ::testing::WithParamInterface<EventKind> {};

TEST_P(OneSwitch, GetsOnlyItsKindOfEvent) {
  const EventKind kind = GetParam();
  // Values no other test reports: the last reported ones outlive a test.
  uvclq73::sim::setPage({771, 553, 5, 1, LQ73_EVENT_AF | LQ73_EVENT_AE});
  Camera camera(uvclq73::Model{});
  EventLog log;
  uvclq73::Watcher watcher(camera, uvclq73::Switches::none().set(kind, true), log.callback());
  ASSERT_TRUE(watcher.started());
  ASSERT_TRUE(log.waitFor(1));
  const size_t reads = uvclq73::sim::ioctls(0x1005).size();
  ASSERT_TRUE(uvclq73::test::pollUntil(
      [&] { return uvclq73::sim::ioctls(0x1005).size() >= reads + 2; }, 20000));
  watcher.stop();
  std::lock_guard<std::mutex> lock(log.mutex);
  for (const Event &event : log.events) EXPECT_EQ(event.kind, kind) << uvclq73::nameOf(event.kind);
}

std::string kindName(const ::testing::TestParamInfo<EventKind> &info) {
  static const char *const kNames[] = {"Focus", "Led", "Zoom", "FocusEvent", "ExposureEvent"};
  return kNames[static_cast<size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneSwitch,
                         ::testing::Values(EventKind::Focus, EventKind::Led, EventKind::Zoom,
                                           EventKind::FocusEvent, EventKind::ExposureEvent),
                         kindName);

TEST_F(WatcherTest, DoesNotStartWithoutACamera) {
  Camera camera(uvclq73::UsbId{0x04F2, 0xA002});
  ASSERT_TRUE(camera.close());
  EventLog log;
  uvclq73::Watcher watcher(camera, uvclq73::Switches(), log.callback());
  EXPECT_FALSE(watcher.started());
  watcher.stop();
  EXPECT_TRUE(log.events.empty());
}

// The poller is held inside its property-page read, far longer than a poll
// period, when the watcher stops: the stop returns only once the poller has
// ended, the window answering meanwhile, so the close that follows meets no
// poller and raises no box. The poller's thread is the one that read the
// page: this process's own, or in a 64-bit one the helper's.
TEST_F(WatcherTest, StopEndsThePollerBeforeTheCameraCloses) {
  BoxLog boxes;
  uvclq73::BoxWatcher boxWatcher(boxes.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
  uvclq73::sim::setPage({321, 45, 2, 1, LQ73_EVENT_AF | LQ73_EVENT_AE});
  Camera camera(uvclq73::Model{});
  EventLog log;
  auto watcher = std::make_unique<uvclq73::Watcher>(camera, uvclq73::Switches(), log.callback());
  ASSERT_TRUE(watcher->started());
  ASSERT_TRUE(log.waitFor(1));
  const std::vector<uvclq73::sim::Call> reads = uvclq73::sim::ioctls(0x1005);
  ASSERT_FALSE(reads.empty());
  // Held open, the thread's id cannot go to another thread once it ends.
  HANDLE poller = OpenThread(SYNCHRONIZE, FALSE, reads.back().threadId);
  ASSERT_NE(poller, nullptr);
  uvclq73::sim::holdAfter(0x1005, 2000);
  ASSERT_TRUE(uvclq73::sim::waitInside(20000));
  EXPECT_EQ(WaitForSingleObject(poller, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  if (!uvclq73::test::kBridged) {
    EXPECT_EQ(pollerThreads(), 1u);
  }

  watcher.reset();
  EXPECT_EQ(WaitForSingleObject(poller, 0), WAIT_OBJECT_0)
      << "stop() returned while the poller still ran";
  CloseHandle(poller);
  EXPECT_EQ(pollerThreads(), 0u);
  uvclq73::sim::holdAfter(0, 0);
  const size_t before = uvclq73::sim::calls().size();
  EXPECT_TRUE(camera.close());
  std::vector<uvclq73::sim::Call> after = uvclq73::sim::calls();
  ASSERT_EQ(after.size(), before + 1);  // the close alone
  EXPECT_EQ(after.back().entry, static_cast<uint32_t>(kCamSimCallClose));
  EXPECT_TRUE(boxes.boxes().empty());
}

// A poll is under way when stop() begins: held in its exposure read, past
// the switches, it is let go only once the stopping watcher is turning the
// switches off, and then sends its exposure message. The callback sees
// nothing once stop() has begun.
TEST_F(WatcherTest, NoCallbackOnceStopHasBegun) {
  uvclq73::sim::setPage({100, 50, 0, 1, LQ73_EVENT_AE});
  Camera camera(uvclq73::Model{});
  uvclq73::sim::holdCalls(kCamSimCallIoctl, 0xE027);
  std::atomic<bool> stopping{false};
  std::atomic<int> late{0};
  uvclq73::Watcher watcher(camera, uvclq73::Switches(), [&](const Event &) {
    if (stopping.load()) ++late;
  });
  ASSERT_TRUE(watcher.started());
  ASSERT_TRUE(uvclq73::sim::waitHeld(1, 20000))
      << "the poller's exposure read never reached the camera";
  SwitchOffSpy spy;
  ASSERT_TRUE(spy.attached()) << "no import of Lq73_SetDetectMsg to take";

  bool switchedOff = false;
  std::thread releaser([&] {
    switchedOff = spy.waitForSwitchOff(20000);
    uvclq73::sim::releaseHeld();  // also after a failed wait, so that the stop ends
  });
  stopping.store(true);
  watcher.stop();
  releaser.join();
  EXPECT_TRUE(switchedOff) << "the stop did not turn the switches off within 20 s";
  EXPECT_EQ(late.load(), 0) << "onEvent ran after stop() had begun";
}

}  // namespace
