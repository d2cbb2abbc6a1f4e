// A channel outlives its helper only as far as the call that holds it: the
// next helper never serves a call on it, a call that needs a new channel
// while the helper is gone reports the helper's end, and a call that finds
// out late that its helper ended leaves the helper that replaced it alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camsim_control.h"
#include "expected.h"
#include "helper_processes.h"
#include "import_hook.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::wstring kEnded = LQ73_BRIDGE_BOX_HELPER_ENDED;
const std::wstring kNoCamera = L"Invalid device handle";
// The sizes of a call's request and reply records on the bridge's pipes.
constexpr DWORD kRequestBytes = 32;
constexpr DWORD kReplyBytes = 16;

// Holds one thread's call after it has read its reply and before it hands
// its channel back: the first reply read after that thread wrote a request.
struct HeldAfterReply {
  using ReadFn = BOOL(WINAPI *)(HANDLE, void *, DWORD, DWORD *, OVERLAPPED *);
  using WriteFn = BOOL(WINAPI *)(HANDLE, const void *, DWORD, DWORD *, OVERLAPPED *);
  static inline ReadFn realRead = nullptr;
  static inline WriteFn realWrite = nullptr;
  static inline std::atomic<DWORD> thread{0};
  static inline std::atomic<bool> armed{false};
  static inline HANDLE replied = nullptr;  // the held call has its reply
  static inline HANDLE letGo = nullptr;

  static BOOL WINAPI write(HANDLE h, const void *data, DWORD size, DWORD *put, OVERLAPPED *o) {
    if (GetCurrentThreadId() == thread && size == kRequestBytes) armed = true;
    return realWrite(h, data, size, put, o);
  }
  static BOOL WINAPI read(HANDLE h, void *data, DWORD size, DWORD *got, OVERLAPPED *o) {
    const BOOL ok = realRead(h, data, size, got, o);
    if (GetCurrentThreadId() == thread && size == kReplyBytes && armed.exchange(false)) {
      thread = 0;
      SetEvent(replied);
      // Bounded: the test lets go long before, or has failed already.
      WaitForSingleObject(letGo, 60000);
    }
    return ok;
  }
};

// Holds one thread's call right after a read of it found its pipe broken,
// before the library hears of it.
struct HeldAfterBreak {
  using ReadFn = BOOL(WINAPI *)(HANDLE, void *, DWORD, DWORD *, OVERLAPPED *);
  static inline ReadFn realRead = nullptr;
  static inline std::atomic<DWORD> thread{0};
  static inline HANDLE broke = nullptr;  // the held call's read failed
  static inline HANDLE letGo = nullptr;

  static BOOL WINAPI read(HANDLE h, void *data, DWORD size, DWORD *got, OVERLAPPED *o) {
    const BOOL ok = realRead(h, data, size, got, o);
    if (!ok && GetCurrentThreadId() == thread) {
      const DWORD error = GetLastError();
      thread = 0;
      SetEvent(broke);
      // Bounded: the test lets go long before, or has failed already.
      WaitForSingleObject(letGo, 60000);
      SetLastError(error);
    }
    return ok;
  }
};

class EndedHelper : public BridgeTest {};

}  // namespace

TEST_F(EndedHelper, AChannelHandedBackAfterTheHelperWasReplacedIsNeverUsedAgain) {
  ASSERT_EQ(lib.ReadHardWareSN(0), 'F') << "starts the helper; its channel is free";
  const DWORD first = onlyHelper();
  ASSERT_NE(first, 0u);
  HeldAfterReply::replied = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HeldAfterReply::letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char heldGot = 0;
  {
    ImportHook read(lib.module(), "KERNEL32.dll", "ReadFile",
                    reinterpret_cast<void *>(&HeldAfterReply::read));
    ImportHook write(lib.module(), "KERNEL32.dll", "WriteFile",
                     reinterpret_cast<void *>(&HeldAfterReply::write));
    ASSERT_TRUE(read.installed() && write.installed());
    HeldAfterReply::realRead = reinterpret_cast<HeldAfterReply::ReadFn>(read.original());
    HeldAfterReply::realWrite = reinterpret_cast<HeldAfterReply::WriteFn>(write.original());
    std::thread held([&] {
      HeldAfterReply::thread = GetCurrentThreadId();
      heldGot = lib.ReadHardWareSN(0);
    });
    const bool replied = WaitForSingleObject(HeldAfterReply::replied, 30000) == WAIT_OBJECT_0;
    EXPECT_TRUE(replied) << "the held call never read its reply";
    if (replied) {
      // The helper goes while the held call still has its channel; the next
      // calls find it gone and start another.
      EXPECT_TRUE(killHelper(first));
      EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
      EXPECT_THAT(boxes.take(), ElementsAre(kEnded));
      EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
      EXPECT_THAT(boxes.take(), IsEmpty());
    }
    SetEvent(HeldAfterReply::letGo);
    held.join();
  }
  CloseHandle(HeldAfterReply::replied);
  CloseHandle(HeldAfterReply::letGo);
  EXPECT_EQ(heldGot, 'F') << "the held call had its reply before the helper went";
  const DWORD second = onlyHelper();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  // The held call's channel, of the first helper, was closed, not kept: the
  // calls after it reach the second helper.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(onlyHelper(), second);
}

TEST_F(EndedHelper, ACallOnANewThreadWhileARelayedBoxIsUpReportsTheHelpersEnd) {
  boxes.hold(true);
  int32_t boxed = -1;
  char later = 0;
  // The only channel is under the relayed box, so the later call must open
  // one, into a helper that has gone.
  std::thread withBox([&] { boxed = lib.TrigSingleAF(); });
  const bool up = boxes.waitFor(1, 30000);
  EXPECT_TRUE(up) << "the relayed box";
  const DWORD helper = onlyHelper();
  EXPECT_NE(helper, 0u);
  if (up && helper != 0) {
    EXPECT_TRUE(killHelper(helper));
    std::thread newThread([&] { later = lib.ReadHardWareSN(0); });
    EXPECT_TRUE(boxes.waitFor(2, 30000)) << "the later call's box";
    boxes.hold(false);
    newThread.join();
  }
  boxes.hold(false);
  withBox.join();
  EXPECT_EQ(later, 'F');
  EXPECT_EQ(boxed, 0);
  // The box of the relayed call, the later call's, and the relayed call's
  // own once its answer found the helper gone.
  EXPECT_THAT(boxes.take(), ElementsAre(kNoCamera, kEnded, kEnded));
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_NE(onlyHelper(), 0u);
  EXPECT_NE(onlyHelper(), helper);
}

TEST_F(EndedHelper, ACallThatFindsOutLateLeavesTheHelperThatReplacedItsOwnAlone) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD first = onlyHelper();
  ASSERT_NE(first, 0u);
  HeldAfterBreak::broke = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HeldAfterBreak::letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int32_t lateGot = -1;
  DWORD second = 0;
  {
    ImportHook read(lib.module(), "KERNEL32.dll", "ReadFile",
                    reinterpret_cast<void *>(&HeldAfterBreak::read));
    ASSERT_TRUE(read.installed());
    HeldAfterBreak::realRead = reinterpret_cast<HeldAfterBreak::ReadFn>(read.original());
    uvclq73::sim::holdCalls(kCamSimCallIoctl, kTriggerAf);
    std::thread late([&] {
      HeldAfterBreak::thread = GetCurrentThreadId();
      lateGot = lib.TrigSingleAF();
    });
    const bool held = uvclq73::sim::waitHeld(1, 30000);
    EXPECT_TRUE(held) << "the late call in the camera";
    // The helper goes under the call, which is held where it finds out.
    if (held) {
      EXPECT_TRUE(killHelper(first));
    }
    uvclq73::sim::releaseHeld();
    const bool broke = WaitForSingleObject(HeldAfterBreak::broke, 30000) == WAIT_OBJECT_0;
    EXPECT_TRUE(broke) << "the late call's read never failed";
    if (broke) {
      // Meanwhile the next call finds the helper gone, and the one after it
      // starts another.
      EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
      EXPECT_THAT(boxes.take(), ElementsAre(kEnded));
      EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
      second = onlyHelper();
      EXPECT_NE(second, 0u);
      EXPECT_NE(second, first);
    }
    SetEvent(HeldAfterBreak::letGo);
    late.join();
  }
  CloseHandle(HeldAfterBreak::broke);
  CloseHandle(HeldAfterBreak::letGo);
  EXPECT_EQ(lateGot, 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kEnded)) << "the late call's own box";
  // The new helper still runs and serves.
  EXPECT_EQ(onlyHelper(), second);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(onlyHelper(), second);
}
