// A helper that misbehaves (tests/bridge/standin/standin_helper.cpp stands in
// for it): one that never says it is ready, dies first, says something else,
// stops answering after its hello or after a call, refuses channels, cuts
// every record into pieces or sends a box length out of range. Every call
// returns within the bounds the header gives, with the bridge's box where it
// failed, and a helper given up on is ended. A call the helper has taken
// waits as long as the camera or its box takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "camsim_control.h"
#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"
#include "process_counts.h"
#include "protocol.h"

using namespace uvclq73::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// The header's bounds: each step the helper must answer (its hello, a
// channel, the switches, taking a call), and FreeLibrary's wait for the
// helper to end by itself and then for the end it is given.
constexpr ULONGLONG kStepMs = 10000;
constexpr ULONGLONG kUnloadMs = 2000 + 2000;
// What a slow machine adds to a bound. Less than a step: a call that waits a
// step too many (a start of its own behind one that failed) exceeds it.
constexpr ULONGLONG kMarginMs = 5000;

std::wstring withCode(const wchar_t *format, int code) {
  wchar_t text[256];
  swprintf(text, 256, format, code);
  return text;
}

// The 64-bit library in a folder of its own, with the stand-in as its helper
// behaving as `mode` says.
class StandIn : public BridgeTest {
 protected:
  virtual const wchar_t *mode() const = 0;
  void SetUp() override {
    SetEnvironmentVariableW(L"LQ73_STANDIN", mode());
    BridgeTest::SetUp();
  }
  void TearDown() override {
    LibraryTest::TearDown();
    SetEnvironmentVariableW(L"LQ73_STANDIN", nullptr);
    if (!folder.empty()) removeTree(folder);
  }
  std::wstring libraryFolder() override {
    if (folder.empty()) {
      folder = bridgeFolder(false, false);
      const std::wstring x86 = joinPath(folder, L"x86");
      CreateDirectoryW(x86.c_str(), nullptr);
      copyFile(exeDir() + L"bridge_standin.exe", joinPath(x86, L"UvcLq73Host32.exe"));
    }
    return folder;
  }
  std::wstring helperPath() const {
    return joinPath(joinPath(folder, L"x86"), L"UvcLq73Host32.exe");
  }
  std::wstring startFailedRecord(int code) const {
    return L"Cannot start the 32-bit helper " + helperPath() + L", CODE=" + std::to_wstring(code);
  }
  // The helpers this library started, from its run log.
  std::vector<DWORD> startedHelpers() {
    std::vector<DWORD> pids;
    const std::wstring head = L"Calls go to the 32-bit helper UvcLq73Host32.exe, process ";
    for (const std::wstring &m : log().messages())
      if (m.compare(0, head.size(), head) == 0)
        pids.push_back(std::wcstoul(m.c_str() + head.size(), nullptr, 10));
    return pids;
  }
  std::wstring folder;
};

// A call on a thread of its own, waited for with a bound, and how long it
// took.
class BoundedCall {
 public:
  template <typename F>
  explicit BoundedCall(F call) {
    returned_ = done_.get_future();
    thread_ = std::thread([this, call] {
      const ULONGLONG start = GetTickCount64();
      result_ = call();
      tookMs_ = GetTickCount64() - start;
      done_.set_value();
    });
  }
  ~BoundedCall() { thread_.join(); }
  // False when the call had not returned after timeoutMs.
  bool wait(DWORD timeoutMs) {
    return returned_.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  }
  int32_t result() const { return result_; }
  // Once it returned.
  ULONGLONG tookMs() const { return tookMs_; }

 private:
  int32_t result_ = -1;
  ULONGLONG tookMs_ = 0;
  std::promise<void> done_;
  std::future<void> returned_;
  std::thread thread_;
};

// ---- Starts that fail --------------------------------------------------------

struct StartFault {
  const wchar_t *mode;
  DWORD code;  // the box's and the log record's CODE=
};

class StartFails : public StandIn, public ::testing::WithParamInterface<StartFault> {
 protected:
  const wchar_t *mode() const override { return GetParam().mode; }
};

}  // namespace

TEST_P(StartFails, TheCallFailsAtOnceWithTheStartFailedBoxAndTheHelperIsEnded) {
  const int code = static_cast<int>(GetParam().code);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(withCode(LQ73_BRIDGE_BOX_START_FAILED, code)));
  EXPECT_THAT(log().messages(), Contains(startFailedRecord(code)));
  std::vector<DWORD> started = startedHelpers();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(waitGone(started[0], 10000)) << "the helper given up on still runs";
  EXPECT_THAT(helpersOf(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Helper, StartFails,
                         ::testing::Values(StartFault{L"dies", ERROR_BROKEN_PIPE},
                                           StartFault{L"junk", ERROR_INVALID_DATA}),
                         [](const ::testing::TestParamInfo<StartFault> &p) {
                           return std::string(p.param.mode[0] == L'd' ? "DiesBeforeItsHello"
                                                                      : "SendsJunk");
                         });

namespace {

class SilentHelper : public StandIn {
 protected:
  const wchar_t *mode() const override { return L"silent"; }
};

}  // namespace

TEST_F(SilentHelper, TheStartGivesUpAfterItsBoundAndACallWaitingBehindItFailsToo) {
  BoundedCall open([this] { return lib.OpenDevice(kUsbId); });
  // The second call comes while the first waits for the hello.
  const ULONGLONG until = GetTickCount64() + 20000;
  while (helpersOf().empty() && GetTickCount64() < until) Sleep(10);
  std::vector<DWORD> silent = helpersOf();
  ASSERT_EQ(silent.size(), 1u) << "the stand-in did not start";
  int32_t level = -3;
  BoundedCall get([this, &level] { return lib.GetLEDValue(&level); });
  const bool openReturned = open.wait(60000), getReturned = get.wait(60000);
  // A call that did not give up is made to: every stand-in the calls started
  // is ended, so that they return before the test does.
  for (int i = 0; i < 60 && !(open.wait(0) && get.wait(0)); ++i) {
    for (DWORD pid : helpersOf()) killProcess(pid);
    open.wait(1000);
  }
  ASSERT_TRUE(openReturned) << "the start did not give up";
  ASSERT_TRUE(getReturned) << "the call behind the start did not return";
  std::printf("silent helper: the start gave up after %llu ms, the call behind it after %llu ms\n",
              open.tookMs(), get.tookMs());
  EXPECT_LT(open.tookMs(), kStepMs + kMarginMs);
  // It shares the start's failure: no start of its own, a bound's more.
  EXPECT_LT(get.tookMs(), kStepMs + kMarginMs);
  EXPECT_EQ(startedHelpers().size(), 1u) << "the call behind the failed start started another";
  EXPECT_EQ(open.result(), 0);
  EXPECT_EQ(get.result(), 0);
  EXPECT_EQ(level, -3);
  const std::wstring box = withCode(LQ73_BRIDGE_BOX_START_FAILED, ERROR_TIMEOUT);
  EXPECT_THAT(boxes.take(), ElementsAre(box, box));
  EXPECT_THAT(log().messages(), Contains(startFailedRecord(ERROR_TIMEOUT)));
  EXPECT_TRUE(waitGone(silent[0], 10000)) << "the silent helper still runs";
  EXPECT_THAT(helpersOf(), IsEmpty());
  EXPECT_TRUE(lib.unload());
}

// ---- A helper that stops answering after its hello ---------------------------

namespace {

// Where the stand-in stops answering, and whether the host set the switches
// first (a new helper gets them before the first call).
struct Silence {
  const wchar_t *mode;
  bool switchesSet;
  const char *name;
};

void PrintTo(const Silence &s, std::ostream *os) { *os << s.name; }

class StopsAnswering : public StandIn, public ::testing::WithParamInterface<Silence> {
 protected:
  const wchar_t *mode() const override { return GetParam().mode; }
};

}  // namespace

TEST_P(StopsAnswering, ItsCallsFailWithinTheBoundItIsEndedAndFreeLibraryReturns) {
  if (GetParam().switchesSet) {
    ASSERT_EQ(lib.SetDetectMsg(0, 1, 0, 1, 0), 1);
  }
  BoundedCall open([this] { return lib.OpenDevice(kUsbId); });
  // Another thread's call comes while the first is under way.
  const ULONGLONG until = GetTickCount64() + 20000;
  while (helpersOf().empty() && GetTickCount64() < until) Sleep(10);
  std::vector<DWORD> started = helpersOf();
  ASSERT_EQ(started.size(), 1u) << "the stand-in did not start";
  int32_t level = -3;
  BoundedCall other([this, &level] { return lib.GetLEDValue(&level); });
  const bool openReturned = open.wait(60000), otherReturned = other.wait(60000);
  for (int i = 0; i < 60 && !(open.wait(0) && other.wait(0)); ++i) {
    for (DWORD pid : helpersOf()) killProcess(pid);
    open.wait(1000);
  }
  ASSERT_TRUE(openReturned) << "the call into the silent helper did not return";
  ASSERT_TRUE(otherReturned) << "the other thread's call did not return";
  std::printf("%ls: the call returned after %llu ms, the other thread's after %llu ms\n",
              GetParam().mode, open.tookMs(), other.tookMs());
  // The hello and the step the helper did not answer; the other call waits
  // for no more than that.
  EXPECT_LT(open.tookMs(), 2 * kStepMs + kMarginMs);
  EXPECT_LT(other.tookMs(), 2 * kStepMs + kMarginMs);
  EXPECT_EQ(open.result(), 0);
  EXPECT_EQ(other.result(), 0);
  EXPECT_EQ(level, -3);
  const std::wstring box = withCode(LQ73_BRIDGE_BOX_NO_ANSWER, ERROR_TIMEOUT);
  EXPECT_THAT(boxes.take(), ElementsAre(box, box));
  EXPECT_EQ(startedHelpers().size(), 1u) << "a call started a helper of its own";
  EXPECT_TRUE(waitGone(started[0], 10000)) << "the helper given up on still runs";
  const ULONGLONG unloadStart = GetTickCount64();
  EXPECT_TRUE(lib.unload());
  const ULONGLONG unloadMs = GetTickCount64() - unloadStart;
  std::printf("%ls: FreeLibrary took %llu ms\n", GetParam().mode, unloadMs);
  EXPECT_LT(unloadMs, kUnloadMs + kMarginMs);
}

INSTANTIATE_TEST_SUITE_P(Helper, StopsAnswering,
                         ::testing::Values(Silence{L"mute", false, "AfterItsHello"},
                                           Silence{L"takes-no-calls", false, "TakingNoCall"},
                                           Silence{L"takes-no-calls", true, "AnsweringNoSwitches"}),
                         [](const ::testing::TestParamInfo<Silence> &p) {
                           return std::string(p.param.name);
                         });

namespace {

class StopsAfterACall : public StandIn {
 protected:
  const wchar_t *mode() const override { return L"stops-after-one"; }
};

}  // namespace

TEST_F(StopsAfterACall, ItIsEndedWithinTheBoundAndReplacedAndFreeLibraryEndsTheNextOne) {
  using namespace uvclq73::bridge;
  EXPECT_EQ(lib.SetLEDValue(3), static_cast<int32_t>(kSetLEDValue * 100 + 3));
  const DWORD first = onlyHelper();
  ASSERT_NE(first, 0u);
  // One call finds the free channel, whose thread no longer reads; the other
  // asks for a channel of its own, which is not answered. Either way round.
  BoundedCall one([this] { return lib.SetLEDValue(4); });
  BoundedCall two([this] { return lib.SetSensorSetting(2); });
  const bool oneReturned = one.wait(60000), twoReturned = two.wait(60000);
  for (int i = 0; i < 60 && !(one.wait(0) && two.wait(0)); ++i) {
    for (DWORD pid : helpersOf()) killProcess(pid);
    one.wait(1000);
  }
  ASSERT_TRUE(oneReturned && twoReturned) << "a call into the helper that stopped did not return";
  std::printf("stops-after-one: the calls returned after %llu and %llu ms\n", one.tookMs(),
              two.tookMs());
  EXPECT_LT(one.tookMs(), kStepMs + kMarginMs);
  EXPECT_LT(two.tookMs(), kStepMs + kMarginMs);
  EXPECT_EQ(one.result(), 0);
  EXPECT_EQ(two.result(), 0);
  const std::wstring box = withCode(LQ73_BRIDGE_BOX_NO_ANSWER, ERROR_TIMEOUT);
  EXPECT_THAT(boxes.take(), ElementsAre(box, box));
  EXPECT_TRUE(waitGone(first, 10000)) << "the helper given up on still runs";
  // The next call starts a new helper, as after a dead one.
  EXPECT_EQ(lib.SetLEDValue(5), static_cast<int32_t>(kSetLEDValue * 100 + 5));
  EXPECT_THAT(boxes.take(), IsEmpty());
  const DWORD second = onlyHelper();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(startedHelpers().size(), 2u);
  // This one does not notice its channels closing either: the unload ends it.
  const ULONGLONG unloadStart = GetTickCount64();
  EXPECT_TRUE(lib.unload());
  const ULONGLONG unloadMs = GetTickCount64() - unloadStart;
  std::printf("stops-after-one: FreeLibrary took %llu ms\n", unloadMs);
  EXPECT_LT(unloadMs, kUnloadMs + kMarginMs);
  EXPECT_TRUE(waitGone(second, 10000)) << "the unload left the helper running";
}

// ---- A helper that refuses channels ------------------------------------------

namespace {

class RefusesChannels : public StandIn {
 protected:
  const wchar_t *mode() const override { return L"refuses-channels"; }
};

}  // namespace

TEST_F(RefusesChannels, EachCallFailsWithTheChannelBoxAndTheHostKeepsNoPipeOfIt) {
  const std::wstring box = withCode(LQ73_BRIDGE_BOX_NO_CHANNEL, ERROR_NOT_ENOUGH_MEMORY);
  // The first call starts the helper (its control pipes stay).
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(box));
  const int before = handlesOf(GetCurrentProcessId());
  ASSERT_GT(before, 0);
  constexpr int kCalls = 8;
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_EQ(boxes.take(), std::vector<std::wstring>(kCalls, box));
  const int after = handlesOf(GetCurrentProcessId());
  // A refused channel that left the host its two pipe ends shows 16 more.
  EXPECT_LE(after, before + 2) << "handles before " << before << ", after " << after;
  EXPECT_EQ(startedHelpers().size(), 1u) << "a refused channel is not the helper's end";
}

// ---- Records in pieces, box lengths out of range -----------------------------

namespace {

class HelperInPieces : public StandIn {
 protected:
  const wchar_t *mode() const override { return L"pieces"; }
};

}  // namespace

TEST_F(HelperInPieces, EveryRecordIsReadWholeHoweverItArrives) {
  using namespace uvclq73::bridge;
  EXPECT_EQ(lib.SetLEDValue(3), static_cast<int32_t>(kSetLEDValue * 100 + 3));
  int32_t value = 40, mode = 1;
  EXPECT_EQ(lib.GetExpValue(&value, &mode), static_cast<int32_t>(kGetExpValue * 100 + 40));
  EXPECT_EQ(value, 41);
  EXPECT_EQ(mode, 3);
  // A second thread's call gets a channel of its own, in pieces too.
  int32_t other = 0;
  std::thread second([&] { other = lib.SetSensorSetting(2); });
  second.join();
  EXPECT_EQ(other, static_cast<int32_t>(kSetSensorSetting * 100 + 2));
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(helpersOf().size(), 1u);
}

namespace {

class BadBoxLength : public StandIn, public ::testing::WithParamInterface<const wchar_t *> {
 protected:
  const wchar_t *mode() const override { return GetParam(); }
};

}  // namespace

TEST_P(BadBoxLength, TheCallFailsWithTheHelperEndedBoxAndNothingElseIsShown) {
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(std::wstring(LQ73_BRIDGE_BOX_HELPER_ENDED)));
  std::vector<DWORD> started = startedHelpers();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(waitGone(started[0], 10000)) << "the helper given up on still runs";
}

INSTANTIATE_TEST_SUITE_P(Helper, BadBoxLength,
                         ::testing::Values(L"box-length=-1", L"box-length=1025"),
                         [](const ::testing::TestParamInfo<const wchar_t *> &p) {
                           return std::string(p.index == 0 ? "MinusOne" : "OneOverTheMost");
                         });

// ---- What the bounds leave alone ---------------------------------------------

namespace {

class TakenCall : public BridgeTest {};

}  // namespace

TEST_F(TakenCall, WaitsAsLongAsTheCameraOrItsBoxTakesWellPastTheBound) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);
  uvclq73::sim::holdCalls(kCamSimCallIoctl, kTriggerAf);
  BoundedCall inCamera([this] { return lib.TrigSingleAF(); });
  ASSERT_TRUE(uvclq73::sim::waitHeld(1, 30000)) << "the call held in the camera";
  boxes.hold(true);
  uvclq73::sim::refuse(kSetLed, ERROR_GEN_FAILURE);
  BoundedCall atBox([this] { return lib.SetLEDValue(2); });
  const bool up = boxes.waitFor(1, 30000);
  EXPECT_TRUE(up) << "the refused call's box";
  // Past the bound for taking a call, and more: the longer, the surer.
  if (up) Sleep(static_cast<DWORD>(kStepMs + 3000));
  uvclq73::sim::clearRefusal();
  uvclq73::sim::releaseHeld();
  boxes.hold(false);
  ASSERT_TRUE(inCamera.wait(30000) && atBox.wait(30000));
  EXPECT_EQ(inCamera.result(), 1) << "the call the camera held";
  EXPECT_EQ(atBox.result(), 0) << "the refused call";
  EXPECT_THAT(boxes.take(), ElementsAre(StartsWith(L"NG: SetLEDValue")));
  EXPECT_EQ(onlyHelper(), helper) << "a helper that had taken its calls was ended";
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}
