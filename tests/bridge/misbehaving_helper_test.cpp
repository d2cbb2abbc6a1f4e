// A helper that misbehaves (tests/bridge/standin/standin_helper.cpp stands in
// for it): one that never says it is ready, dies first, says something else,
// cuts every record into pieces or sends a box length out of range. Every
// call returns, with the bridge's box where it failed, and a helper given up
// on is ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <future>
#include <string>
#include <thread>

#include "helper_processes.h"
#include "library_test.h"
#include "protocol.h"

using namespace uvclq73::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr uint32_t kUsb = 0x04F2A002;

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

// A call on a thread of its own, waited for with a bound.
class BoundedCall {
 public:
  template <typename F>
  explicit BoundedCall(F call) {
    returned_ = done_.get_future();
    thread_ = std::thread([this, call] {
      result_ = call();
      done_.set_value();
    });
  }
  ~BoundedCall() { thread_.join(); }
  // False when the call had not returned after timeoutMs.
  bool wait(DWORD timeoutMs) {
    return returned_.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  }
  int32_t result() const { return result_; }

 private:
  int32_t result_ = -1;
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
  EXPECT_EQ(lib.OpenDevice(kUsb), 0);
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
  BoundedCall open([this] { return lib.OpenDevice(kUsb); });
  // The second call comes while the first waits for the hello.
  const ULONGLONG until = GetTickCount64() + 20000;
  while (helpersOf().empty() && GetTickCount64() < until) Sleep(10);
  std::vector<DWORD> silent = helpersOf();
  ASSERT_EQ(silent.size(), 1u) << "the stand-in did not start";
  int32_t level = -3;
  BoundedCall get([this, &level] { return lib.GetLEDValue(&level); });
  // Twice the bound: a start of its own after the first is still bounded.
  const bool openReturned = open.wait(60000), getReturned = get.wait(60000);
  // A call that did not give up is made to: every stand-in the calls started
  // is ended, so that they return before the test does.
  for (int i = 0; i < 60 && !(open.wait(0) && get.wait(0)); ++i) {
    for (DWORD pid : helpersOf()) killProcess(pid);
    open.wait(1000);
  }
  ASSERT_TRUE(openReturned) << "the start did not give up";
  ASSERT_TRUE(getReturned) << "the call behind the start did not return";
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
