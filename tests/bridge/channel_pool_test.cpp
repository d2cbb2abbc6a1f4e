// The channels of the bridge are bounded: up to 64 calls run side by side,
// a call beyond them waits for a channel with a bound (and goes on in a new
// helper when the helper ends meanwhile), and once a burst of calls on
// short-lived threads is over the host and the helper hold about what they
// held before it. The calls that fill the channels are held in the
// simulated camera, not at a box: 64 boxes up at once in one host can stall
// Wine's window system for longer than any bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camsim_control.h"
#include "expected.h"
#include "helper_processes.h"
#include "import_hook.h"
#include "library_test.h"
#include "process_counts.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The bounds the header documents.
constexpr int kMaxChannels = 64;
constexpr int kIdleChannels = 8;

// Stands in for the library's wait for a free channel: counts the calls in
// it and the waits that ran out, or ends a wait at once as if its bound had
// passed. A wait that runs out while channels come back was never woken:
// it fails the test (and is a failed wait to the library too). With the
// library's clock stopped, every wait it makes is a whole 30 s, which only a
// missing wake uses up.
struct ChannelWait {
  using SleepFn = BOOL(WINAPI *)(PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG);
  static inline SleepFn real = nullptr;
  static inline std::atomic<int> inside{0};
  static inline std::atomic<int> ranOut{0};
  static inline std::atomic<bool> runsOut{false};
  static BOOL WINAPI sleep(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD ms, ULONG flags) {
    if (runsOut) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    ++inside;
    const BOOL woken = real(cv, lock, ms, flags);
    const DWORD error = GetLastError();
    --inside;
    if (!woken) ++ranOut;
    SetLastError(error);
    return woken;
  }
  static ULONGLONG WINAPI stoppedClock() { return 1000000; }
};

// Stands in for MessageBoxW: records the texts of the boxes and answers OK
// without a window (64 boxes up at once stall Wine's window system).
struct QuietBoxes {
  static inline std::mutex lock;
  static inline std::vector<std::wstring> texts;
  static int WINAPI show(HWND, LPCWSTR text, LPCWSTR, UINT) {
    std::lock_guard<std::mutex> hold(lock);
    texts.emplace_back(text != nullptr ? text : L"");
    return IDOK;
  }
};

// The library's longest wait for a channel, as the header gives it.
constexpr DWORD kChannelWaitMs = 30000;

bool eventually(const std::function<bool()> &done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
  return true;
}

// The calls the test puts on threads of their own, by what they are for.
enum CallKind { kHeldCall, kBeyondCall, kLateCall, kCallKinds };
const char *const kCallNames[kCallKinds] = {
    "calls held in the simulated camera on a channel (TrigSingleAF)",
    "calls beyond the bound waiting for a channel (ReadHardWareSN)",
    "late calls that find no channel within the bound (ReadHardWareSN)"};

// How long the threads of the calls have to return once the held calls are let go.
constexpr DWORD kReturnMs = 60000;

class ChannelPool : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ChannelWait::inside = 0;
    ChannelWait::ranOut = 0;
    ChannelWait::runsOut = false;
  }
  void TearDown() override {
    // Whatever failed, no call stays held and every thread is joined.
    releaseAndJoin();
    BridgeTest::TearDown();
  }

  // Puts an auto-focus trigger on each of the channels and holds it in the
  // simulated camera: every channel is in a call. The camera is open.
  bool fillEveryChannel() {
    uvclq73::sim::holdCalls(kCamSimCallIoctl, kTriggerAf);
    for (int i = 0; i < kMaxChannels; ++i)
      onThread(kHeldCall, [this] { heldResults += lib.TrigSingleAF(); });
    return uvclq73::sim::waitHeld(kMaxChannels, 60000);
  }
  void onThread(CallKind kind, std::function<void()> call) {
    ++started[kind];
    threads.emplace_back([this, kind, call = std::move(call)] {
      call();
      ++returned[kind];
    });
  }
  // Lets the held calls go and joins every call's thread. A call that has not
  // returned within kReturnMs cannot be joined, and the library cannot be
  // unloaded under it: the program ends, naming the calls that were out.
  void releaseAndJoin() {
    uvclq73::sim::releaseHeld();
    const bool allReturned = eventually(
        [this] {
          for (int k = 0; k < kCallKinds; ++k)
            if (returned[k] != started[k]) return false;
          return true;
        },
        kReturnMs);
    if (!allReturned) {
      fprintf(stderr, "ChannelPool: after the held calls were let go, within %lu ms:\n", kReturnMs);
      for (int k = 0; k < kCallKinds; ++k)
        if (returned[k] != started[k])
          fprintf(stderr, "  %d of the %d %s did not return\n", started[k] - returned[k].load(),
                  started[k], kCallNames[k]);
      fprintf(stderr, "  calls in the wait for a channel: %d; boxes seen and not taken: %d\n",
              ChannelWait::inside.load(), static_cast<int>(boxes.pending()));
      fprintf(stderr, "ending the test program\n");
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    for (std::thread &t : threads) t.join();
    threads.clear();
  }
  std::atomic<int> heldResults{0};  // sum of the boxed calls' results
  int started[kCallKinds] = {};
  std::atomic<int> returned[kCallKinds] = {};
  std::vector<std::thread> threads;
};

}  // namespace

TEST_F(ChannelPool, ABurstOfShortLivedThreadsLeavesHostAndHelperNearTheirBaseline) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const char serial0 = CAMSIM_DEFAULT_SERIAL[0];
  ASSERT_EQ(lib.ReadHardWareSN(0), serial0);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);
  const int hostHandles = handlesOf(GetCurrentProcessId());
  const int helperThreads = threadCountOf(helper);
  const int helperHandles = handlesOf(helper);
  ASSERT_GT(hostHandles, 0);
  ASSERT_GT(helperThreads, 0);
  ASSERT_GT(helperHandles, 0);

  constexpr int kBeyond = 136;  // 200 threads in all
  std::atomic<int> read{0};
  {
    ImportHook wait(lib.module(), "KERNEL32.dll", "SleepConditionVariableSRW",
                    reinterpret_cast<void *>(&ChannelWait::sleep));
    ImportHook stopped(lib.module(), "KERNEL32.dll", "GetTickCount64",
                       reinterpret_cast<void *>(&ChannelWait::stoppedClock));
    // Without the wait there is no bound; the burst still shows what stays.
    EXPECT_TRUE(wait.installed()) << "the library never waits for a channel";
    ChannelWait::real = reinterpret_cast<ChannelWait::SleepFn>(wait.original());
    EXPECT_TRUE(fillEveryChannel()) << "a held call on each of the " << kMaxChannels << " channels";
    for (int i = 0; i < kBeyond; ++i)
      onThread(kBeyondCall, [&] { read += lib.ReadHardWareSN(0) == serial0 ? 1 : 0; });
    EXPECT_TRUE(wait.installed() &&
                eventually([] { return ChannelWait::inside == kBeyond; }, 60000))
        << "the calls beyond the bound wait for a channel; waiting: " << ChannelWait::inside;
    EXPECT_EQ(threadCountOf(helper), helperThreads - 1 + kMaxChannels)
        << "one helper thread per channel, the bound's worth";
    releaseAndJoin();
  }
  EXPECT_EQ(heldResults, kMaxChannels) << "every held trigger succeeded once let go";
  EXPECT_EQ(read, kBeyond) << "every call beyond the bound got a channel in the end";
  EXPECT_EQ(ChannelWait::ranOut, 0) << "waits for a channel never woken though channels came back";
  EXPECT_THAT(boxes.take(), IsEmpty());

  // At most kIdleChannels stay open (the baseline had one): in the host, its
  // two pipe ends, the request pipe's read end (to see whether the helper
  // took a request) and the helper's process handle each; in the helper, a
  // thread, its stack and two pipe ends.
  EXPECT_LE(handlesOf(GetCurrentProcessId()), hostHandles + 4 * (kIdleChannels - 1) + 16);
  EXPECT_LE(
      settlesAtMost([helper] { return threadCountOf(helper); }, helperThreads + kIdleChannels - 1),
      helperThreads + kIdleChannels - 1)
      << "the helper threads of the channels closed after the burst end";
  EXPECT_LE(settlesAtMost([helper] { return handlesOf(helper); },
                          helperHandles + 3 * (kIdleChannels - 1) + 8),
            helperHandles + 3 * (kIdleChannels - 1) + 8);
  EXPECT_EQ(onlyHelper(), helper);
  EXPECT_EQ(lib.ReadHardWareSN(0), serial0);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(ChannelPool, AChannelHandedBackGoesToTheCallWaitingForOneAtOnce) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  std::atomic<char> got{0};
  std::atomic<ULONGLONG> gotAt{0};
  ULONGLONG letGoAt = 0;
  {
    ImportHook wait(lib.module(), "KERNEL32.dll", "SleepConditionVariableSRW",
                    reinterpret_cast<void *>(&ChannelWait::sleep));
    ASSERT_TRUE(wait.installed());
    ChannelWait::real = reinterpret_cast<ChannelWait::SleepFn>(wait.original());
    EXPECT_TRUE(fillEveryChannel()) << "a held call on each of the " << kMaxChannels << " channels";
    onThread(kBeyondCall, [&] {
      got = lib.ReadHardWareSN(0);
      gotAt = GetTickCount64();
    });
    EXPECT_TRUE(eventually([] { return ChannelWait::inside == 1; }, 60000))
        << "the call beyond the bound waits for a channel";
    letGoAt = GetTickCount64();
    releaseAndJoin();
  }
  EXPECT_EQ(got, CAMSIM_DEFAULT_SERIAL[0]);
  EXPECT_EQ(heldResults, kMaxChannels);
  EXPECT_EQ(ChannelWait::ranOut, 0) << "the waiting call was not woken when channels came back";
  // Well within the wait's 30 s, which a missing wake uses up.
  const ULONGLONG tookMs = gotAt - letGoAt;
  std::printf("a channel came back: the waiting call had it %llu ms later\n", tookMs);
  EXPECT_LT(tookMs, kChannelWaitMs / 2);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(lib.CloseDevice(), 1);
}

TEST_F(ChannelPool, ACallThatFindsNoChannelWithinTheBoundFailsWithTheChannelBox) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  char got = 0;
  {
    ImportHook wait(lib.module(), "KERNEL32.dll", "SleepConditionVariableSRW",
                    reinterpret_cast<void *>(&ChannelWait::sleep));
    ASSERT_TRUE(wait.installed());
    ChannelWait::real = reinterpret_cast<ChannelWait::SleepFn>(wait.original());
    EXPECT_TRUE(fillEveryChannel()) << "a held call on each of the " << kMaxChannels << " channels";
    ChannelWait::runsOut = true;
    onThread(kLateCall, [&] { got = lib.ReadHardWareSN(0); });
    EXPECT_TRUE(boxes.waitFor(1, 60000)) << "the late call's box";
    releaseAndJoin();
  }
  EXPECT_EQ(got, 'F');
  EXPECT_EQ(heldResults, kMaxChannels);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot open a channel to the helper, CODE=1460"));
  // The helper is still there, and the next call gets a channel at once.
  EXPECT_EQ(lib.ReadHardWareSN(0), CAMSIM_DEFAULT_SERIAL[0]);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(ChannelPool, ACallWaitingForAChannelWhenTheHelperEndsStartsTheNextHelperAtOnce) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD first = onlyHelper();
  ASSERT_NE(first, 0u);
  QuietBoxes::texts.clear();
  std::atomic<char> got{0};
  std::atomic<ULONGLONG> gotAt{0};
  ULONGLONG endedAt = 0;
  {
    ImportHook wait(lib.module(), "KERNEL32.dll", "SleepConditionVariableSRW",
                    reinterpret_cast<void *>(&ChannelWait::sleep));
    ImportHook box(lib.module(), "USER32.dll", "MessageBoxW",
                   reinterpret_cast<void *>(&QuietBoxes::show));
    ASSERT_TRUE(wait.installed());
    ASSERT_TRUE(box.installed());
    ChannelWait::real = reinterpret_cast<ChannelWait::SleepFn>(wait.original());
    EXPECT_TRUE(fillEveryChannel()) << "a held call on each of the " << kMaxChannels << " channels";
    onThread(kBeyondCall, [&] {
      got = lib.ReadHardWareSN(0);
      gotAt = GetTickCount64();
    });
    EXPECT_TRUE(eventually([] { return ChannelWait::inside == 1; }, 60000))
        << "the call beyond the bound waits for a channel";
    endedAt = GetTickCount64();
    EXPECT_TRUE(killHelper(first));
    releaseAndJoin();
  }
  EXPECT_EQ(heldResults, 0) << "every held call failed with its helper";
  EXPECT_EQ(ChannelWait::ranOut, 0) << "the waiting call was not woken when the helper went";
  // Well within the wait's 30 s, which a missing wake uses up.
  const ULONGLONG tookMs = gotAt - endedAt;
  std::printf("the helper ended: the waiting call was done %llu ms later\n", tookMs);
  EXPECT_LT(tookMs, kChannelWaitMs / 2);
  EXPECT_EQ(got, 'F') << "no camera in the helper it started, and no box";
  EXPECT_EQ(QuietBoxes::texts,
            std::vector<std::wstring>(kMaxChannels, LQ73_BRIDGE_BOX_HELPER_ENDED))
      << "one box for each held call, none for the waiting one";
  const DWORD second = onlyHelper();
  EXPECT_NE(second, 0u) << "the waiting call started the next helper";
  EXPECT_NE(second, first);
  EXPECT_EQ(lib.CloseDevice(), 0) << "the camera counts as closed";
  EXPECT_THAT(boxes.take(), IsEmpty());
}
