// A re-open whose call into the camera interface is held when a close
// begins: after it has read the interface generation but before it counted
// itself in the fence (the close must not wait for it), or right after it
// counted itself (the close waits for it). Either way the open, once it goes
// on, must not store a camera for the module the close releases: afterwards
// either the camera is open with its interface library loaded, or neither.
//
// The library's objects are linked into this program in their test build,
// whose uses call useBetweenSteps between the two steps and useCounted as
// the end of the count: this program holds the open's first use at the one
// a case names. The closing thread's clock stands still (an import hook), so
// its wait for uses under way never runs out: the close waits for exactly
// the uses that have counted themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "UvcLq73.h"
#include "box_observer.h"
#include "caminterface/cam_interface.h"
#include "camsim_control.h"
#include "import_hook.h"
#include "race_support.h"
#include "test_paths.h"

using namespace uvclq73::test;

namespace {

constexpr uint32_t kUsbId = 0x04F2A002;
constexpr DWORD kPatienceMs = 5000;

// Where a use is held: between reading the generation and counting itself,
// or as soon as it has counted itself.
enum class Hold { BetweenSteps, Counted };

struct HoldCase {
  const char *name;
  Hold at;
};

std::ostream &operator<<(std::ostream &os, const HoldCase &c) { return os << c.name; }

// The use held, where, and the thread whose clock stands still.
struct Race {
  using TickFn = ULONGLONG(WINAPI *)();
  static inline std::atomic<DWORD> heldThread{0}, frozenThread{0};
  static inline std::atomic<Hold> where{Hold::BetweenSteps};
  static inline HANDLE reached = nullptr, letGo = nullptr;
  static inline TickFn realTick = nullptr;

  static ULONGLONG WINAPI tick() {
    return GetCurrentThreadId() == frozenThread.load() ? 0 : realTick();
  }
  // Holds the first use of the thread the test names, at the place it
  // names, until the test lets it go.
  static void holdAt(Hold here) {
    const DWORD self = GetCurrentThreadId();
    DWORD expected = self;
    if (here != where.load() || heldThread.load() != self ||
        !heldThread.compare_exchange_strong(expected, 0))
      return;
    SetEvent(reached);
    WaitForSingleObject(letGo, kPatienceMs);  // the test fails if it comes to that
  }
};

class OpenOvertakenByClose : public ::testing::TestWithParam<HoldCase> {};

bool waitFor(HANDLE event) { return WaitForSingleObject(event, kPatienceMs) == WAIT_OBJECT_0; }

}  // namespace

namespace uvclq73::lib::caminterface {

void useBetweenSteps() { Race::holdAt(Hold::BetweenSteps); }
void useCounted() { Race::holdAt(Hold::Counted); }

}  // namespace uvclq73::lib::caminterface

TEST_P(OpenOvertakenByClose, LeavesEitherAnOpenCameraOrNone) {
  uvclq73::sim::reset();
  Race::where = GetParam().at;
  BoxObserver boxes;
  ASSERT_EQ(uvclq73::lib::gLibrary.hDevice.load(), uvclq73::lib::kNoDevice);
  ASSERT_EQ(Lq73_OpenDevice(kUsbId), 1);
  const uint32_t generation = uvclq73::lib::gLibrary.generation.load();

  Race::reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Race::letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int32_t opened = -1, closed = -1;
  bool reached = false, begun = false;
  {
    ImportHook clock(GetModuleHandleW(nullptr), "KERNEL32.dll", "GetTickCount64",
                     reinterpret_cast<void *>(&Race::tick));
    ASSERT_TRUE(clock.installed());
    Race::realTick = reinterpret_cast<Race::TickFn>(clock.original());
    Joined opener, closer;
    opener.thread = std::thread([&] {
      Race::heldThread = GetCurrentThreadId();
      opened = Lq73_OpenDevice(kUsbId);
    });
    reached = waitFor(Race::reached);
    if (reached)
      closer.thread = std::thread([&] {
        Race::frozenThread = GetCurrentThreadId();
        closed = Lq73_CloseDevice();
      });
    begun =
        reached && pollUntil([&] { return uvclq73::lib::gLibrary.generation.load() != generation; },
                             kPatienceMs);
    SetEvent(Race::letGo);
  }
  CloseHandle(Race::reached);
  CloseHandle(Race::letGo);
  ASSERT_TRUE(reached) << "the open's use never came to where it is held";
  ASSERT_TRUE(begun) << "the close never began";
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, 1);

  // The open came out last, so it is the one that holds: its camera is open,
  // with the interface library loaded, and answers.
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded()) << "a camera open without its interface library";
  const std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_GE(opens.size(), 2u);
  const int32_t last = opens.back().result;
  EXPECT_EQ(uvclq73::lib::gLibrary.hDevice.load(), last);
  int32_t level = -1;
  EXPECT_EQ(Lq73_GetLEDValue(&level), 1);
  EXPECT_EQ(Lq73_CloseDevice(), 1);
  // Every camera opened is closed once: the first by the close, the last by
  // the test, and one that the held use opened after the close began by that
  // use itself.
  std::vector<int32_t> cameras, closes;
  for (const uvclq73::sim::Call &c : opens) cameras.push_back(c.result);
  for (const uvclq73::sim::Call &c : uvclq73::sim::calls(kCamSimCallClose))
    closes.push_back(c.handle);
  std::sort(cameras.begin(), cameras.end());
  std::sort(closes.begin(), closes.end());
  EXPECT_EQ(closes, cameras);
  EXPECT_EQ(closes.back(), last);
  EXPECT_TRUE(uvclq73::sim::openHandles().empty());
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  for (const std::wstring &text : boxes.take()) ADD_FAILURE() << "box \"" << narrow(text) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Use, OpenOvertakenByClose,
                         ::testing::Values(HoldCase{"HeldBeforeItCountsItself", Hold::BetweenSteps},
                                           HoldCase{"HeldRightAfterItCountsItself", Hold::Counted}),
                         [](const ::testing::TestParamInfo<HoldCase> &i) {
                           return std::string(i.param.name);
                         });
