// Starting and ending the poller: the one poller per process, its window,
// its thread, and the state it leaves behind.
#include <atomic>
#include <thread>

#include "import_hook.h"
#include "poller_test.h"

using namespace uvclq73::test::notify;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Index in the call log of the first call of `entry`, or -1.
ptrdiff_t firstIndex(const std::vector<uvclq73::sim::Call> &log, uint32_t entry) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].entry == entry) return static_cast<ptrdiff_t>(i);
  return -1;
}

}  // namespace

TEST_F(PollerTest, StartWithoutCameraReturnsZeroAndCreatesNoThread) {
  const ThreadCount before = threadCount();
  EXPECT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(threadCount().started, before.started);
  // Nor did it take the slot: a start with the camera open runs a poller.
  openAndStart();
  EXPECT_TRUE(waitForReads(1));
}

TEST_F(PollerTest, SecondStartKeepsFirstPollerAndItsWindow) {
  setPage(0, 0, 0, kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  HostWindow other(testThread);
  const ThreadCount before = threadCount();
  EXPECT_EQ(lib.StartThreadToDetectPropChange(other.hwnd()), 1);
  const size_t at = reads();
  ASSERT_TRUE(waitForPolls(at + 2));

  EXPECT_EQ(threadCount().started, before.started) << "the second start created a thread";
  EXPECT_EQ(pollerThreads().size(), 1u);
  EXPECT_THAT(other.sent(), IsEmpty());
  EXPECT_THAT(host->sentInPoll(at + 1), ElementsAre(focusEvent(0, kAfEvent)));
  EXPECT_THAT(host->sentInPoll(at + 2), ElementsAre(focusEvent(0, kAfEvent)));
}

// A poller that finds all switches off ends at once, perhaps before its
// starter has stored its handle; the slot must still end up free.
TEST_F(PollerTest, StartWithAllSwitchesOffLeavesSlotFree) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  for (int i = 0; i < 10; ++i) {
    const ThreadCount before = threadCount();
    ASSERT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
    ASSERT_TRUE(newThreadsEnded(before, 1)) << "start " << i << ": the poller did not end";
    EXPECT_EQ(threadCount().started - before.started, 1) << "start " << i;
  }
  EXPECT_EQ(reads(), 0u);

  setPage(0, 0, 0, kAfEvent);
  ASSERT_EQ(lib.SetDetectMsg(1, 1, 1, 1, 1), 1);
  ASSERT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
  ASSERT_TRUE(waitForPolls(1)) << "the slot still holds an ended poller";
  EXPECT_THAT(host->sentInPoll(1), ElementsAre(focusEvent(0, kAfEvent)));
}

TEST_F(PollerTest, CloseEndsPollerAfterItsLastRequest) {
  setPage(0, 0, 0, kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  ThreadHandle poller(openLatestPoller());
  ASSERT_NE(poller.get(), nullptr);
  const DWORD pollerId = GetThreadId(poller.get());

  ASSERT_EQ(lib.CloseDevice(), 1);
  ASSERT_TRUE(ended(poller.get()));
  std::vector<uvclq73::sim::Call> log = uvclq73::sim::calls();
  const ptrdiff_t close = firstIndex(log, kCamSimCallClose);
  ASSERT_GE(close, 0);
  for (size_t i = static_cast<size_t>(close); i < log.size(); ++i)
    EXPECT_NE(log[i].threadId, pollerId) << "request " << std::hex << log[i].code << " after close";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(PollerTest, LastValuesOutliveCloseAndReopen) {
  setPage(120, 40, 2, kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  EXPECT_THAT(host->sentInPoll(1),
              ElementsAre(zoom(120), focus(40), led(2), focusEvent(40, kAfEvent)));
  ThreadHandle first(openLatestPoller());
  ASSERT_EQ(lib.CloseDevice(), 1);
  ASSERT_TRUE(ended(first.get()));

  const size_t at = reads();
  openAndStart();
  ASSERT_TRUE(waitForPolls(at + 2));
  EXPECT_EQ(pollerThreads().size(), 2u);
  EXPECT_THAT(host->sentInPoll(at + 1), ElementsAre(focusEvent(40, kAfEvent)));
  EXPECT_THAT(host->sentInPoll(at + 2), ElementsAre(focusEvent(40, kAfEvent)));
}

// A close and an open before the poller's next top-of-poll test: the same
// poller reads the new camera and keeps its window.
TEST_F(PollerTest, QuickReopenKeepsPollerOnNewCameraAndWindow) {
  setPage(0, 0, 0, kAfEvent);
  PollerPark park(*host);
  openAndStart();
  ASSERT_TRUE(park.wait()) << "no focus event";
  ASSERT_EQ(lib.CloseDevice(), 1);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  HostWindow other(testThread);
  const ThreadCount before = threadCount();
  EXPECT_EQ(lib.StartThreadToDetectPropChange(other.hwnd()), 1);
  park.release();
  ASSERT_TRUE(waitForPolls(3));

  EXPECT_EQ(threadCount().started, before.started) << "the start made a second poller";
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 2u);
  std::vector<uvclq73::sim::Call> r = pollerCalls();
  EXPECT_EQ(r[0].handle, opens[0].result);
  EXPECT_EQ(r[1].handle, opens[1].result);
  EXPECT_EQ(r[2].handle, opens[1].result);
  EXPECT_EQ(pollerThreads().size(), 1u);
  EXPECT_THAT(other.sent(), IsEmpty());
  EXPECT_THAT(host->sentInPoll(2), ElementsAre(focusEvent(0, kAfEvent)));
  EXPECT_THAT(host->sentInPoll(3), ElementsAre(focusEvent(0, kAfEvent)));
}

TEST_F(PollerTest, PollerRunsAtTimeCriticalPriority) {
  openAndStart();
  ASSERT_TRUE(waitForReads(1));
  ThreadHandle poller(openLatestPoller());
  ASSERT_NE(poller.get(), nullptr);
  EXPECT_EQ(GetThreadPriority(poller.get()), THREAD_PRIORITY_TIME_CRITICAL);
}

// ---- The host's own LED level -------------------------------------------

namespace {

struct LedCase {
  const char *name;
  bool refused;
  int32_t result;
  std::vector<std::wstring> boxes;
  std::vector<Sent> reported;
};

class HostLed : public PollerTest, public ::testing::WithParamInterface<LedCase> {};

}  // namespace

// Either way the camera ends at level 3; only a level the host did not
// manage to set is news to it. The host sets it while the poller is held
// between two polls, so that no read of the page can fall between the
// camera taking the level and the library noting it.
TEST_P(HostLed, IsReportedOnlyWhenTheSetFailed) {
  const LedCase &c = GetParam();
  setPage(0, 0, 0, kAfEvent);
  PollerPark park(*host);
  openAndStart();
  ASSERT_TRUE(park.wait()) << "no focus event";
  if (c.refused) uvclq73::sim::refuse(kSetLed, ERROR_GEN_FAILURE, 1);
  // A thread that has not looked at its queue for 5 s counts as hung under
  // Wine, and the box observer then reads an empty box: look once.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(lib.SetLEDValue(3), c.result);
  EXPECT_THAT(boxes.take(), ::testing::ElementsAreArray(c.boxes));
  if (c.refused) setPage(0, 0, 3, kAfEvent);
  ASSERT_EQ(uvclq73::sim::page().led, 3);
  park.release();

  ASSERT_TRUE(waitForPolls(3));
  std::vector<Sent> leds;
  for (const Sent &s : host->sent())
    if (s.message == WM_CAM_LED_CHANGED) leds.push_back(s);
  EXPECT_THAT(leds, ::testing::ElementsAreArray(c.reported));
  if (c.refused) {
    EXPECT_THAT(host->sentInPoll(2), ElementsAre(led(3), focusEvent(0, kAfEvent)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SetLed, HostLed,
    ::testing::Values(LedCase{"Accepted", false, 1, {}, {}},
                      LedCase{"Refused", true, 0, {L"NG: SetLEDValue"}, {led(3)}}),
    [](const ::testing::TestParamInfo<LedCase> &i) { return std::string(i.param.name); });

// ---- Unloading the library under a running poller ---------------------

TEST_F(PollerTest, UnloadWhilePollerRunsKeepsLibraryUntilItEnds) {
  setPage(0, 0, 0, kAfEvent);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  ThreadHandle poller(openLatestPoller());
  ASSERT_NE(poller.get(), nullptr);
  const HMODULE module = lib.module();

  EXPECT_FALSE(lib.unload(0)) << "UvcLq73.dll left with its poller still running";
  EXPECT_EQ(GetModuleHandleW(uvclq73::test::Lq73Library::kDllName), module);
  const size_t at = reads();
  EXPECT_TRUE(waitForPolls(at + 2)) << "the poller stopped with the host's reference";
  EXPECT_THAT(host->sentInPoll(at + 2), ElementsAre(focusEvent(0, kAfEvent)));

  // Loaded again: the same instance, with the camera and the poller as they were.
  ASSERT_TRUE(lib.load()) << lib.error();
  EXPECT_EQ(lib.module(), module);
  const ThreadCount before = threadCount();
  EXPECT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
  EXPECT_EQ(lib.CloseDevice(), 1) << "the camera was not open any more";
  ASSERT_TRUE(ended(poller.get()));
  EXPECT_EQ(threadCount().started, before.started);
  EXPECT_EQ(pollerThreads().size(), 1u);
  EXPECT_TRUE(lib.unload()) << "UvcLq73.dll stayed after its poller ended";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
}

// ---- A poll that meets the host's set -----------------------------------

// The camera has taken level 3 but the host's call has not returned yet
// when the poller reads the page: the level is the host's own, so it is
// not reported, neither then nor later.
TEST_F(PollerTest, PollDuringTheHostsSetDoesNotEchoIt) {
  setPage(0, 0, 0, 0);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  uvclq73::sim::holdAfter(kSetLed, 700);  // more than two poll periods
  const size_t before = reads();
  EXPECT_EQ(lib.SetLEDValue(3), 1);
  uvclq73::sim::holdAfter(0, 0);
  EXPECT_GE(reads(), before + 2) << "no poll read the page while the set was held";
  ASSERT_TRUE(waitForPolls(reads() + 1));
  for (const Sent &s : host->sent()) EXPECT_NE(s.message, UINT{WM_CAM_LED_CHANGED}) << s;
}

// The host's set begins after the poller noted the sets under way and
// before its page read, which then finds the host's level taken by the
// camera but not yet noted by the library: still the host's own, not
// reported.
TEST_F(PollerTest, SetBeginningDuringThePollersReadIsNotEchoed) {
  setPage(0, 0, 0, 0);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  uvclq73::sim::holdCalls(kCamSimCallIoctl, kReadPage, 0);
  ASSERT_TRUE(uvclq73::sim::waitHeld(1, kPatienceMs)) << "the poller's next read never came";
  uvclq73::sim::holdCalls(kCamSimCallIoctl, kSetLed, 1, true);
  std::thread setter([this] { EXPECT_EQ(lib.SetLEDValue(3), 1); });
  const bool setHeld = uvclq73::sim::waitHeld(2, kPatienceMs);
  const size_t before = reads();
  uvclq73::sim::releaseHeld(0);  // the poller reads level 3 while the set is held
  const bool read = waitForReads(before + 1);
  uvclq73::sim::releaseHeld(1);
  setter.join();
  ASSERT_TRUE(setHeld) << "the host's set never reached the camera";
  ASSERT_TRUE(read);
  ASSERT_TRUE(waitForPolls(reads() + 1));
  for (const Sent &s : host->sent()) EXPECT_NE(s.message, UINT{WM_CAM_LED_CHANGED}) << s;
}

// ---- The poller's thread handle ------------------------------------------

namespace {

using CreateThreadFn = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                        LPVOID, DWORD, LPDWORD);
CreateThreadFn gRealCreateThread = nullptr;
std::atomic<int> gThreadsCreated{0};
std::atomic<HANDLE> gLibraryHandle{nullptr};
std::atomic<HANDLE> gOwnHandle{nullptr};

// Stands in for CreateThread in UvcLq73.dll. A thread created running is let
// end before its starter goes on: the worst the scheduler could do.
HANDLE WINAPI createThreadHook(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack,
                               LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                               LPDWORD id) {
  HANDLE h = gRealCreateThread(attributes, stack, start, parameter, flags, id);
  if (h == nullptr) return h;
  ++gThreadsCreated;
  gLibraryHandle = h;
  HANDLE own = nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0);
  gOwnHandle = own;
  if (!(flags & CREATE_SUSPENDED)) WaitForSingleObject(own, kPatienceMs);
  return h;
}

}  // namespace

// A poller that ends at once (all switches off) ends, whatever the
// scheduler does, only after its start stored its handle: it then closes
// that handle and clears the slot, so the next start creates a new poller.
TEST_F(PollerTest, PollerEndingAtOnceLeavesTheSlotFreeAndItsHandleClosed) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  gThreadsCreated = 0;
  uvclq73::test::ImportHook hook(lib.module(), "KERNEL32.dll", "CreateThread",
                                 reinterpret_cast<void *>(&createThreadHook));
  ASSERT_TRUE(hook.installed());
  gRealCreateThread = reinterpret_cast<CreateThreadFn>(hook.original());

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
    ASSERT_EQ(gThreadsCreated.load(), round) << "the start created no poller";
    ThreadHandle own(gOwnHandle.exchange(nullptr));
    ASSERT_TRUE(ended(own.get()));
    // The library's own handle of the ended poller is closed (a handle value
    // still valid here would be that handle, leaked).
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(gLibraryHandle.load(), &flags))
        << "the poller's thread handle was never closed";
    ASSERT_TRUE(newThreadsEnded(threadCount(), 0));
  }
}
