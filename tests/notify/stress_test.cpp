// Many short camera sessions with the poller running across them: opens,
// starts and closes race the poller's requests, which the simulated camera
// slows down, so that closes often come while the poller is inside one.
#include <iostream>
#include <map>

#include "expected.h"
#include "poller_test.h"

using namespace uvclq73::test::notify;

namespace {

class NotifyStress : public PollerTest {};

constexpr int kCycles = 4000;
constexpr int kUnloadCycles = 1000;

// Boxes a close may cause: "Invalid device handle" on a poller's thread (its
// exposure read after a close). Any other box fails the test.
std::map<std::wstring, int> checkBoxes(uvclq73::test::BoxObserver &boxes, DWORD testThread) {
  std::map<std::wstring, int> shown;
  for (const uvclq73::test::Box &b : boxes.takeBoxes()) {
    ++shown[b.text];
    if (b.text == kInvalidHandle)
      EXPECT_NE(b.threadId, testThread) << "the host's own calls had an open camera";
    else
      ADD_FAILURE() << "box \"" << uvclq73::test::narrow(b.text) << "\" on thread " << b.threadId;
  }
  return shown;
}

}  // namespace

// Boxes allowed: "Invalid device handle" on the poller's thread. A close may
// land between the poller's page read and its exposure read; that read then
// finds no camera and says so, as it would for the host. Nothing else: a
// read that saw the camera open must not fail for the close (no "NG: ..."),
// and no request may find the interface library gone ("cannot access: ...").
TEST_F(NotifyStress, OpenStartCloseCyclesKeepRequestsSafe) {
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;
  const ThreadCount threadsBefore = threadCount();
  int failedOpens = 0, failedStarts = 0, failedCloses = 0, closesWhileInside = 0;
  size_t pollerReads = 0, exposureReads = 0;
  auto tally = [&] {
    pollerReads += pollerCalls(kReadPage).size();
    exposureReads += pollerCalls(kReadExposure).size();
    uvclq73::sim::clearCalls();
  };

  for (int i = 0; i < kCycles; ++i) {
    uvclq73::sim::setDelay(static_cast<uint32_t>(1 + i % 3));
    // New values now and then, so that polls also send value messages.
    setPage(static_cast<uint16_t>(100 + i % 5), 40, static_cast<uint8_t>(i % 7),
            kAfEvent | kAeEvent);
    failedOpens += lib.OpenDevice(kUsbId) != 1;
    // Every tenth start finds all switches off: a new poller ends at once, a
    // running one may end at its next top of poll.
    const bool quiet = i % 10 == 9;
    if (quiet) lib.SetDetectMsg(0, 0, 0, 0, 0);
    failedStarts += lib.StartThreadToDetectPropChange(host->hwnd()) != 1;
    if (quiet) lib.SetDetectMsg(1, 1, 1, 1, 1);
    if (i % 2) {
      int32_t level = -1;
      lib.GetLEDValue(&level);  // a host request beside the poller's
    }
    closesWhileInside += uvclq73::sim::state().inside != 0;
    failedCloses += lib.CloseDevice() != 1;
    if (i % 200 == 199) tally();
  }
  tally();
  ASSERT_TRUE(newThreadsEnded(threadsBefore, 1)) << "a poller outlived the last close";

  EXPECT_EQ(failedOpens, 0);
  EXPECT_EQ(failedStarts, 0);
  EXPECT_EQ(failedCloses, 0);
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, detachesInside)
      << "cam_interface.dll was unloaded under a request";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());

  const std::map<std::wstring, int> shown = checkBoxes(boxes, testThread);

  const long pollers = threadCount().started - threadsBefore.started;
  std::cout << "pollers " << pollers << ", poller page reads " << pollerReads << ", exposure reads "
            << exposureReads << ", closes while inside " << closesWhileInside << ", messages "
            << host->notes().size() << "\n";
  for (const auto &[text, count] : shown)
    std::cout << "box x" << count << ": " << uvclq73::test::narrow(text) << "\n";
  // Without polls during the cycles the test proves nothing.
  EXPECT_GT(pollerReads, 0u);
  EXPECT_GT(pollers, 1);
}

// The host drops UvcLq73.dll (FreeLibrary) while its poller still runs,
// round after round, and loads it again for the next round. Most rounds
// close and unload at once, while the poller pauses or starts: its own
// reference keeps the library, and the next load finds the same instance.
// Now and then a round
//  - waits after the unload until the poller has noticed the close and, on
//    its way out, dropped the last reference: the library leaves the
//    process under a thread that was still running its code;
//  - then, with a fresh instance and a new poller, closes while that
//    poller is inside its first (slowed) request, and unloads;
//  - unloads with the camera still open: the library stays with its camera
//    and its poller, and the next load finds it to close the camera.
// At the end no code of either library may be left, and the process must
// have outlived every unload under a running thread.
TEST_F(NotifyStress, UnloadWhilePollerRunsLeavesNothingLoaded) {
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;
  const ThreadCount threadsBefore = threadCount();
  int failedOpens = 0, failedStarts = 0, failedCloses = 0, freshLoads = 0;
  int unloadsHeld = 0, unloadsByPoller = 0, closesWhileInside = 0, keptInstance = 0;
  constexpr int kRound = 40;  // one round of each rare kind per kRound

  for (int i = 0; i < kUnloadCycles; ++i) {
    const int kind = i % kRound;
    if (!lib.loaded()) {
      freshLoads += !uvclq73::test::Lq73Library::inProcess();
      ASSERT_TRUE(lib.load()) << "round " << i << ": " << lib.error();
    }
    const bool slow = kind == 0 || kind == kRound / 2;
    uvclq73::sim::setDelay(static_cast<uint32_t>(slow ? 30 : 1 + i % 3));
    setPage(static_cast<uint16_t>(100 + i % 5), 40, static_cast<uint8_t>(i % 7),
            kAfEvent | kAeEvent);
    uvclq73::sim::clearCalls();
    failedOpens += lib.OpenDevice(kUsbId) != 1;
    failedStarts += lib.StartThreadToDetectPropChange(host->hwnd()) != 1;

    if (kind == kRound / 4) {
      // Only a poller that has read this camera is sure to go on until the
      // close; an older one may be on its way out.
      const int32_t handle = uvclq73::sim::calls(kCamSimCallOpen).back().result;
      auto readThisCamera = [&] {
        for (const uvclq73::sim::Call &c : pollerCalls())
          if (c.handle == handle && c.result == 1) return true;
        return false;
      };
      const DWORD start = GetTickCount();
      while (!readThisCamera()) {
        ASSERT_LT(GetTickCount() - start, kPatienceMs) << "round " << i << ": no poller";
        Sleep(5);
      }
      const HMODULE module = lib.module();
      EXPECT_FALSE(lib.unload(0)) << "round " << i << ": unloaded under its poller";
      ASSERT_TRUE(lib.load()) << lib.error();
      keptInstance += lib.module() == module;
    } else if (slow) {
      // Within a pause the poller comes to a request.
      closesWhileInside += uvclq73::sim::waitInside(kPatienceMs, 0);
    }
    failedCloses += lib.CloseDevice() != 1;
    unloadsHeld += !lib.unload(0);
    if (kind == kRound - 1) {
      ASSERT_TRUE(lib.unload(kPatienceMs)) << "round " << i << ": UvcLq73.dll stayed";
      ++unloadsByPoller;
    }
  }
  ASSERT_TRUE(lib.unload()) << "UvcLq73.dll stayed after its last poller ended";
  ASSERT_TRUE(newThreadsEnded(threadsBefore, 1)) << "a poller outlived the last unload";

  EXPECT_EQ(failedOpens, 0);
  EXPECT_EQ(failedStarts, 0);
  EXPECT_EQ(failedCloses, 0);
  EXPECT_EQ(keptInstance, kUnloadCycles / kRound) << "a load did not find the running instance";
  EXPECT_EQ(closesWhileInside, 2 * kUnloadCycles / kRound) << "a slow round met no request";
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, detachesInside)
      << "cam_interface.dll was unloaded under a request";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  const std::map<std::wstring, int> shown = checkBoxes(boxes, testThread);

  std::cout << "fresh loads " << freshLoads << ", unloads the poller held " << unloadsHeld
            << ", unloaded by the poller " << unloadsByPoller << ", closes while inside "
            << closesWhileInside << ", pollers " << threadCount().started - threadsBefore.started
            << ", messages " << host->notes().size() << "\n";
  for (const auto &[text, count] : shown)
    std::cout << "box x" << count << ": " << uvclq73::test::narrow(text) << "\n";
  // Without unloads under a running poller the test proves nothing.
  EXPECT_GT(unloadsHeld, kUnloadCycles / 2);
}

// The host sets level after level while the poller runs: every level the
// poller could see is the host's own, so no LED message may come at all,
// however a poll falls against a set.
TEST_F(NotifyStress, HostSetsAreNeverEchoed) {
  setPage(0, 0, 0, 0);
  openAndStart();
  ASSERT_TRUE(waitForPolls(1));
  // Sets go on until the poller has polled a number of times against them.
  constexpr size_t kPolls = 12;
  size_t polls = 0;
  const DWORD start = GetTickCount();
  int sets = 0, failed = 0;
  for (uint8_t level = 1; polls < kPolls; level = level % 6 + 1, ++sets) {
    failed += lib.SetLEDValue(level) != 1;
    if (sets % 200 == 199) {  // the call log holds a few thousand calls
      polls += reads();
      uvclq73::sim::clearCalls();
      ASSERT_LT(GetTickCount() - start, 60000u) << "the poller stopped polling";
    }
  }
  ASSERT_TRUE(waitForReads(2)) << "the poller stopped";
  int echoes = 0;
  for (const Sent &s : host->sent()) echoes += s.message == WM_CAM_LED_CHANGED;
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(echoes, 0) << "of " << sets << " sets over " << polls << " polls";
  RecordProperty("sets", sets);
}
