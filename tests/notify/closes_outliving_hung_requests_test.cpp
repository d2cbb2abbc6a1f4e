// Closes that outlive their hung requests: each close gives up waiting for
// a request that does not return, counts the camera as closed and leaves the
// camera's Cam_CloseDevice and the release of the interface library to the
// last call out. The library keeps room for eight such closes; a close
// beyond them keeps its reference to the interface library for good (a
// module that stays loaded is safe, one released under a thread is not),
// and its camera stays open, since closing it would call into the module
// while the hung request is still inside.
//
// The requests are held inside the simulated camera; the library's clock is
// hooked so that every look at it finds the close's whole wait gone by, so
// the closes give up at once instead of after their real wait.
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "expected.h"
#include "import_hook.h"
#include "library_test.h"

namespace {

using uvclq73::test::kTriggerAf;
using uvclq73::test::kUsbId;

constexpr DWORD kPatienceMs = 5000;

// Every look at the clock finds an hour gone by since the last one.
ULONGLONG WINAPI clockPastEveryWait() {
  static std::atomic<ULONGLONG> now{0};
  return now += 3600000;
}

// The hung requests' threads, let go and joined however the test ends.
struct HungRequests {
  std::vector<std::thread> threads;
  HungRequests() { uvclq73::sim::holdCalls(kCamSimCallIoctl, kTriggerAf); }
  ~HungRequests() { releaseAndJoin(); }
  HungRequests(const HungRequests &) = delete;
  HungRequests &operator=(const HungRequests &) = delete;
  void releaseAndJoin() {
    uvclq73::sim::releaseHeld();
    for (std::thread &t : threads)
      if (t.joinable()) t.join();
  }
};

struct HungClosesCase {
  unsigned closes;
  unsigned retired;  // closes whose camera and reference the last call out releases
};

void PrintTo(const HungClosesCase &c, std::ostream *os) {
  *os << c.closes << " closes, " << c.retired << " retired";
}

class ClosesOutlivingHungRequests : public uvclq73::test::LibraryTest,
                                    public ::testing::WithParamInterface<HungClosesCase> {};

}  // namespace

TEST_P(ClosesOutlivingHungRequests, LastCallOutReleasesWhatTheyLeft) {
  const HungClosesCase &c = GetParam();
  uvclq73::test::ImportHook clock(lib.module(), "KERNEL32.dll", "GetTickCount64",
                                  reinterpret_cast<void *>(&clockPastEveryWait));
  ASSERT_TRUE(clock.installed());
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;
  std::atomic<int32_t> triggered{0};
  std::vector<int32_t> handles;
  HungRequests hung;
  for (unsigned i = 1; i <= c.closes; ++i) {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1) << "open " << i;
    handles.push_back(uvclq73::sim::calls(kCamSimCallOpen).back().result);
    hung.threads.emplace_back([&] { triggered += lib.TrigSingleAF(); });
    ASSERT_TRUE(uvclq73::sim::waitHeld(LONG(i), kPatienceMs))
        << "request " << i << " never got held";
    ASSERT_EQ(lib.CloseDevice(), 1) << "close " << i;
  }
  // Every close gave up on the requests still inside: no camera closed yet.
  EXPECT_TRUE(uvclq73::sim::calls(kCamSimCallClose).empty());
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());

  hung.releaseAndJoin();
  EXPECT_EQ(triggered.load(), int32_t(c.closes)) << "the camera took every held request";
  std::vector<int32_t> closed;
  for (const uvclq73::sim::Call &call : uvclq73::sim::calls(kCamSimCallClose))
    closed.push_back(call.handle);
  const std::vector<int32_t> retired(handles.begin(), handles.begin() + std::ptrdiff_t(c.retired));
  const std::vector<int32_t> kept(handles.begin() + std::ptrdiff_t(c.retired), handles.end());
  EXPECT_EQ(closed, retired) << "the cameras the last call out closed";
  EXPECT_EQ(uvclq73::sim::openHandles(), kept) << "the cameras left open";
  EXPECT_EQ(uvclq73::sim::state().inside, 0);
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, detachesInside);
  if (kept.empty()) {
    EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "the closes' references were all released";
  } else {
    ASSERT_TRUE(uvclq73::sim::interfaceLoaded())
        << "a close beyond the retired ones kept its reference";
    // Just one reference was kept, and the library still opens and closes.
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
    ASSERT_EQ(lib.CloseDevice(), 1);
    EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
    FreeLibrary(GetModuleHandleW(L"cam_interface.dll"));
    EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "more than one reference kept";
  }
  const auto shown = boxes.take();
  EXPECT_TRUE(shown.empty()) << shown.size() << " boxes, first \""
                             << (shown.empty() ? "" : uvclq73::test::narrow(shown[0])) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Closes, ClosesOutlivingHungRequests,
                         ::testing::Values(HungClosesCase{7, 7}, HungClosesCase{8, 8},
                                           HungClosesCase{9, 8}),
                         [](const ::testing::TestParamInfo<HungClosesCase> &i) {
                           return std::to_string(i.param.closes);
                         });
