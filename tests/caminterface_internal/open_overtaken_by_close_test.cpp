// A re-open whose call into the camera interface has read the interface
// generation but not yet counted itself in the fence when a close begins.
// The close must not wait for it, and the open, once it goes on, must not
// store a camera for the module the close releases: afterwards either the
// camera is open with its interface library loaded, or neither.
//
// The library's objects are linked into this program in their test build,
// whose uses call useBetweenSteps between the two steps: this program holds
// the open's first use there. The closing thread's clock stands still (an
// import hook), so its wait for uses under way never runs out: the close
// waits for exactly the uses that have counted themselves.
#include <gtest/gtest.h>

#include <atomic>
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

// The use held between its steps, and the thread whose clock stands still.
struct Race {
  using TickFn = ULONGLONG(WINAPI *)();
  static inline std::atomic<DWORD> heldThread{0}, frozenThread{0};
  static inline HANDLE reached = nullptr, letGo = nullptr;
  static inline TickFn realTick = nullptr;

  static ULONGLONG WINAPI tick() {
    return GetCurrentThreadId() == frozenThread.load() ? 0 : realTick();
  }
};

bool waitFor(HANDLE event) { return WaitForSingleObject(event, kPatienceMs) == WAIT_OBJECT_0; }

}  // namespace

namespace uvclq73::lib::caminterface {

// Holds the first use of the thread the test names until the test lets it go.
void useBetweenSteps() {
  const DWORD self = GetCurrentThreadId();
  DWORD expected = self;
  if (Race::heldThread.load() != self || !Race::heldThread.compare_exchange_strong(expected, 0))
    return;
  SetEvent(Race::reached);
  WaitForSingleObject(Race::letGo, kPatienceMs);  // the test fails if it comes to that
}

}  // namespace uvclq73::lib::caminterface

TEST(OpenOvertakenByClose, LeavesEitherAnOpenCameraOrNone) {
  uvclq73::sim::reset();
  BoxObserver boxes;
  ASSERT_EQ(uvclq73::lib::hDevice.load(), uvclq73::lib::kNoDevice);
  ASSERT_EQ(Lq73_OpenDevice(kUsbId), 1);
  const int32_t first = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  const uint32_t generation = uvclq73::lib::caminterface::gGeneration.load();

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
    begun = reached &&
            pollUntil([&] { return uvclq73::lib::caminterface::gGeneration.load() != generation; },
                      kPatienceMs);
    SetEvent(Race::letGo);
  }
  CloseHandle(Race::reached);
  CloseHandle(Race::letGo);
  ASSERT_TRUE(reached) << "the open's use never came between its steps";
  ASSERT_TRUE(begun) << "the close never began";
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, 1);

  // The open came out last, so it is the one that holds: its camera is open,
  // with the interface library loaded, and answers.
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded()) << "a camera open without its interface library";
  const std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_GE(opens.size(), 2u);
  const int32_t last = opens.back().result;
  EXPECT_EQ(uvclq73::lib::hDevice.load(), last);
  int32_t level = -1;
  EXPECT_EQ(Lq73_GetLEDValue(&level), 1);
  EXPECT_EQ(Lq73_CloseDevice(), 1);
  std::vector<int32_t> closes;
  for (const uvclq73::sim::Call &c : uvclq73::sim::calls(kCamSimCallClose))
    closes.push_back(c.handle);
  EXPECT_EQ(closes, (std::vector<int32_t>{first, last}));
  EXPECT_TRUE(uvclq73::sim::openHandles().empty());
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  for (const std::wstring &text : boxes.take()) ADD_FAILURE() << "box \"" << narrow(text) << "\"";
}
