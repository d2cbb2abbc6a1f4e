// Open with retry and reset, close, and the interface library's load state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "expected.h"
#include "import_hook.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

class OpenClose : public LibraryTest {
 protected:
  // Retry records written since the fixture's load.
  size_t retryRecords() {
    size_t n = 0;
    for (const std::wstring &m : log().messages()) n += m == kRetry;
    return n;
  }
};

}  // namespace

struct IdentityCase {
  uint32_t usbId, vendor, product;
};

std::ostream &operator<<(std::ostream &os, const IdentityCase &c) {
  return os << "identity 0x" << std::hex << c.usbId << std::dec;
}

class Identity : public LibraryTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(Identity, IsSplitIntoVendorAndProduct) {
  const IdentityCase c = GetParam();
  uvclq73::sim::setIdentity(c.vendor, c.product);
  ASSERT_EQ(lib.OpenDevice(c.usbId), 1);
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].arg0, c.vendor);
  EXPECT_EQ(opens[0].arg1, c.product);
  EXPECT_EQ(opens[0].arg2, 0u);
  EXPECT_TRUE(onCallingThread(opens[0].threadId));
}

INSTANTIATE_TEST_SUITE_P(Open, Identity,
                         ::testing::Values(IdentityCase{0x04F2A002, 0x04F2, 0xA002},
                                           IdentityCase{0xFFFF0001, 0xFFFF, 0x0001},
                                           IdentityCase{0x0000FFFF, 0x0000, 0xFFFF}));

struct RetryCase {
  const char *name;
  uint32_t failures;
  int32_t resetResult;
  int32_t result;
  size_t opens, resets;
  std::vector<std::wstring> boxes;
};

std::ostream &operator<<(std::ostream &os, const RetryCase &c) { return os << c.name; }

class Retry : public LibraryTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, ResetsAfterEveryFailedAttempt) {
  const RetryCase &c = GetParam();
  uvclq73::sim::failNextOpens(c.failures);
  uvclq73::sim::setResetResult(c.resetResult);
  const size_t recordsBefore = log().messages().size();
  EXPECT_EQ(lib.OpenDevice(kUsbId), c.result);
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallOpen).size(), c.opens);
  std::vector<uvclq73::sim::Call> resets = uvclq73::sim::calls(kCamSimCallReset);
  EXPECT_EQ(resets.size(), c.resets);
  for (const uvclq73::sim::Call &r : resets) {
    EXPECT_EQ(r.arg0, 0x04F2u);
    EXPECT_EQ(r.arg1, 0xA002u);
  }
  std::vector<std::wstring> records = log().messages();
  ASSERT_GE(records.size(), recordsBefore);
  EXPECT_THAT(std::vector<std::wstring>(
                  records.begin() + static_cast<std::ptrdiff_t>(recordsBefore), records.end()),
              ElementsAreArray(std::vector<std::wstring>(c.resets, kRetry)));
  EXPECT_THAT(boxes.take(), ElementsAreArray(c.boxes));
  // Every open that got past loading leaves the interface loaded.
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Open, Retry,
    ::testing::Values(RetryCase{"FirstAttempt", 0, 1, 1, 1, 0, {}},
                      RetryCase{"SecondAttempt", 1, 1, 1, 2, 1, {}},
                      RetryCase{"ThirdAttempt", 2, 1, 1, 3, 2, {}},
                      RetryCase{"ThreeFailures", 3, 1, 0, 3, 3, {kThreeFailures}},
                      RetryCase{"ResetRefusedThenOpen", 1, 0, 1, 2, 1, {kResetRefused}},
                      RetryCase{"ResetRefusedThrice",
                                3,
                                0,
                                0,
                                3,
                                3,
                                {kResetRefused, kResetRefused, kResetRefused, kThreeFailures}}),
    [](const ::testing::TestParamInfo<RetryCase> &i) { return std::string(i.param.name); });

TEST_F(OpenClose, CloseAfterThreeFailuresKeepsTheInterfaceLoaded) {
  uvclq73::sim::failNextOpens(3);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kThreeFailures));
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());
}

// The interface library a failed open left loaded goes with the unload of
// UvcLq73.dll, so that load, failed open and unload repeated leave nothing.
TEST_F(OpenClose, UnloadAfterFailedOpenReleasesTheInterface) {
  const uint32_t detaches = uvclq73::sim::state().detaches;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    uvclq73::sim::failNextOpens(3);
    EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
    EXPECT_THAT(boxes.take(), ElementsAre(kThreeFailures));
    ASSERT_TRUE(uvclq73::sim::interfaceLoaded());
    reload();
    EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "cam_interface.dll left behind by the unload";
  }
  EXPECT_EQ(uvclq73::sim::state().detaches, detaches + 3);
}

TEST_F(OpenClose, SecondCloseReturnsZeroSilently) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const int32_t handle = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "a successful close unloads cam_interface.dll";
  EXPECT_EQ(lib.CloseDevice(), 0);
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

namespace {

// Two closes at once, forced: the first is held (inside its first
// GetTickCount64, with the change lock taken and the camera still open)
// until the second has found the camera open and is about to wait for the
// lock.
struct CloseRace {
  using TickFn = ULONGLONG(WINAPI *)();
  using AcquireFn = void(WINAPI *)(PSRWLOCK);
  static inline TickFn realTick = nullptr;
  static inline AcquireFn realAcquire = nullptr;
  static inline std::atomic<DWORD> firstThread{0}, secondThread{0};
  static inline HANDLE firstHeld = nullptr, secondWaits = nullptr, letFirstGo = nullptr;

  static ULONGLONG WINAPI tick() {
    if (GetCurrentThreadId() == firstThread.exchange(0)) {
      SetEvent(firstHeld);
      WaitForSingleObject(letFirstGo, 10000);
    }
    return realTick();
  }
  static void WINAPI acquire(PSRWLOCK lock) {
    if (GetCurrentThreadId() == secondThread.exchange(0)) SetEvent(secondWaits);
    realAcquire(lock);
  }
};

}  // namespace

// The second close finds the camera closed once it has the lock, so it
// closes nothing and shows nothing.
TEST_F(OpenClose, SecondOfTwoClosesAtOnceRechecksTheCamera) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  CloseRace::firstHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseRace::secondWaits = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseRace::letFirstGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int32_t first = -1, second = -1;
  {
    ImportHook tick(lib.module(), "KERNEL32.dll", "GetTickCount64",
                    reinterpret_cast<void *>(&CloseRace::tick));
    ImportHook acquire(lib.module(), "KERNEL32.dll", "AcquireSRWLockExclusive",
                       reinterpret_cast<void *>(&CloseRace::acquire));
    ASSERT_TRUE(tick.installed() && acquire.installed());
    CloseRace::realTick = reinterpret_cast<CloseRace::TickFn>(tick.original());
    CloseRace::realAcquire = reinterpret_cast<CloseRace::AcquireFn>(acquire.original());
    std::thread firstCloser([&] {
      CloseRace::firstThread = GetCurrentThreadId();
      first = lib.CloseDevice();
    });
    const bool held = WaitForSingleObject(CloseRace::firstHeld, 10000) == WAIT_OBJECT_0;
    std::thread secondCloser([&] {
      CloseRace::secondThread = GetCurrentThreadId();
      second = lib.CloseDevice();
    });
    const bool waits = WaitForSingleObject(CloseRace::secondWaits, 10000) == WAIT_OBJECT_0;
    SetEvent(CloseRace::letFirstGo);
    firstCloser.join();
    secondCloser.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(waits) << "the second close never came to the lock";
  }
  for (HANDLE h : {CloseRace::firstHeld, CloseRace::secondWaits, CloseRace::letFirstGo})
    CloseHandle(h);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallClose).size(), 1u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(OpenClose, CloseWithNothingOpenDoesNotTouchTheInterface) {
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

TEST_F(OpenClose, ReopenKeepsOneReference) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(lib.CloseDevice(), 1);
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, opens[1].result) << "close acts on the newer handle";
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
}

TEST_F(OpenClose, ErrorBoxHasCaptionOneOkAndNoIcon) {
  uvclq73::sim::failNextOpens(3);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, L"ERROR!!");
  EXPECT_EQ(shown[0].text, kThreeFailures);
  EXPECT_EQ(shown[0].buttons, 1);
  EXPECT_TRUE(shown[0].okOnly);
  EXPECT_TRUE(shown[0].noIcon);
  EXPECT_EQ(shown[0].threadId, GetCurrentThreadId()) << "the box belongs to the calling thread";
}

// ---- Interface libraries that lack one entry point ----------------------

namespace {
constexpr wchar_t kNoOpen[] = L"no-open";
constexpr wchar_t kNoReset[] = L"no-reset";
constexpr wchar_t kNoClose[] = L"no-close";
}  // namespace

using NoOpen = VariantTest<kNoOpen>;
using NoReset = VariantTest<kNoReset>;
using NoClose = VariantTest<kNoClose>;

TEST_F(NoOpen, OpenNamesTheMissingEntryPoint) {
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoOpenEntry));
  EXPECT_TRUE(Lq73Library::inProcess());
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
  EXPECT_EQ(lib.CloseDevice(), 0);
}

TEST_F(NoReset, EveryFailedAttemptReportsTheMissingReset) {
  uvclq73::sim::failNextOpens(3);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  const std::wstring missing = kNoResetEntry;
  EXPECT_THAT(boxes.take(), ElementsAre(missing, missing, missing, kThreeFailures));
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallOpen).size(), 3u);
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallReset), IsEmpty());
}

TEST_F(NoReset, OpenStillSucceedsOnTheNextAttempt) {
  uvclq73::sim::failNextOpens(1);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoResetEntry));
}

TEST_F(NoClose, CloseFailsAndTheCameraStaysOpen) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoCloseEntry));
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());
  // Still open in the library: requests work and a second close tries again.
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoCloseEntry));
}

// The interface library's own helper DLL sits only in its folder: the load
// searches that folder for the library's imports.
namespace {
constexpr wchar_t kWithHelper[] = L"with-helper";
class WithHelper : public VariantTest<kWithHelper> {};
}  // namespace

TEST_F(WithHelper, InterfaceLoadsWithTheHelperBesideIt) {
  EXPECT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(GetModuleHandleW(L"camsim_helper.dll"), nullptr);
}
