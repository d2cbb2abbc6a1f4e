// The channel to the helper belongs to the host alone, the helper goes with
// the host, and calls on several host threads run side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>

#include "UvcLq73.hpp"
#include "child_process.h"
#include "expected.h"
#include "helper_processes.h"
#include "host_child.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const wchar_t *const kChildArgs = L"--gtest_also_run_disabled_tests --gtest_filter=";
// Far beyond any run: only a stuck child host meets it.
constexpr DWORD kHelperNamedLimitMs = 30000;

class Channel : public BridgeTest {};

// Tries to open, as a client, the pipes an anonymous pipe of process pid
// would be named by: Wine's names ("Win32.Pipes.<pid>.<n>", decimal) and
// Windows' ("Win32Pipes.<pid>.<n>", hex). Counts the names that exist (the
// pipe is there but busy) and the ones it could open.
struct Attempt {
  int busy = 0;
  int opened = 0;
};

Attempt tryPipesOf(DWORD pid) {
  Attempt a;
  for (unsigned n = 0; n < 256; ++n) {
    wchar_t names[2][96];
    swprintf(names[0], 96, L"\\\\.\\pipe\\Win32.Pipes.%08lu.%08u", pid, n);
    swprintf(names[1], 96, L"\\\\.\\pipe\\Win32Pipes.%08lx.%08x", pid, n);
    for (const wchar_t *name : names) {
      HANDLE h =
          CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        ++a.opened;
        CloseHandle(h);
      } else if (GetLastError() == ERROR_PIPE_BUSY) {
        ++a.busy;
      }
    }
  }
  return a;
}

// The child test process runs all of its one test: this run's sharding is
// not passed on while it starts.
class NoSharding {
 public:
  NoSharding() {
    for (int i = 0; i < 2; ++i) {
      DWORD n = GetEnvironmentVariableW(kNames[i], saved_[i], 32);
      had_[i] = n > 0 && n < 32;
      SetEnvironmentVariableW(kNames[i], nullptr);
    }
  }
  ~NoSharding() {
    for (int i = 0; i < 2; ++i)
      if (had_[i]) SetEnvironmentVariableW(kNames[i], saved_[i]);
  }

 private:
  static constexpr const wchar_t *kNames[2] = {L"GTEST_TOTAL_SHARDS", L"GTEST_SHARD_INDEX"};
  wchar_t saved_[2][32] = {};
  bool had_[2] = {};
};

// A child test process runs one of the DISABLED_ child tests below.
std::wstring childTest(const wchar_t *name) { return std::wstring(kChildArgs) + name; }
std::wstring selfExe() { return exeDir() + L"bridge_tests.exe"; }

}  // namespace

// ---- Nobody else can drive the helper ---------------------------------------

TEST_F(Channel, AnotherProcessCannotConnectToTheHostsPipes) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);
  // The other process gets both ids and tries every name their pipes could
  // have; it reports what it found.
  wchar_t ids[64];
  swprintf(ids, 64, L"%lu %lu", GetCurrentProcessId(), helper);
  SetEnvironmentVariableW(L"LQ73_TARGET_PIDS", ids);
  ChildRun run;
  {
    NoSharding whole;
    run = runChild(selfExe(), childTest(L"ChannelChild.DISABLED_TriesToConnect"), workDir);
  }
  SetEnvironmentVariableW(L"LQ73_TARGET_PIDS", nullptr);
  ASSERT_TRUE(run.started);
  int busy = -1, opened = -1;
  for (const std::string &line : run.lines())
    std::sscanf(line.c_str(), "pipes busy %d opened %d", &busy, &opened);
  EXPECT_EQ(opened, 0) << run.output;
  EXPECT_GT(busy, 0) << "the channel's pipes were not where the attempt looked:\n" << run.output;
  // The channel still works for the host.
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST(ChannelChild, DISABLED_TriesToConnect) {
  const char *ids = std::getenv("LQ73_TARGET_PIDS");
  ASSERT_NE(ids, nullptr);
  unsigned long host = 0, helper = 0;
  ASSERT_EQ(std::sscanf(ids, "%lu %lu", &host, &helper), 2);
  Attempt a = tryPipesOf(host), b = tryPipesOf(helper);
  std::printf("pipes busy %d opened %d\n", a.busy + b.busy, a.opened + b.opened);
  std::fflush(stdout);
}

TEST_F(Channel, AHelperStartedByAnyoneElseServesNothing) {
  // Started by hand with this process named as its host: no channel, so it
  // ends at once without loading anything.
  wchar_t args[32];
  swprintf(args, 32, L"--host %lu", GetCurrentProcessId());
  ChildRun run = runChild(exeDir() + L"x86\\UvcLq73Host32.exe", args, workDir, 10000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_FALSE(fileExists(joinPath(workDir, L"x86"))) << "sanity";
  EXPECT_EQ(log().messages().size(), 2u) << "its library never loaded: no platform report";
}

TEST_F(Channel, TheHelperInheritsNoOtherHandleOfTheHost) {
  // An inheritable pipe of the host: once the host closes its write end, the
  // read end sees the pipe broken unless some other process holds a copy.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_NE(onlyHelper(), 0u);
  CloseHandle(writeEnd);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(readEnd);
}

// ---- The helper goes with its host -----------------------------------------

namespace {

// Runs the child test `child`, which names its helper and then waits, kills
// it and expects its helper gone.
void killedHostLeavesNoHelper(const std::wstring &workDir, const wchar_t *child) {
  HostChild host(child, workDir);
  ASSERT_TRUE(host.started());
  const DWORD helper = host.waitHelper(kHelperNamedLimitMs);
  ASSERT_NE(helper, 0u) << "the child host did not name its helper within " << kHelperNamedLimitMs
                        << " ms:\n"
                        << host.output();
  EXPECT_EQ(helpersOf(host.pid()), std::vector<DWORD>{helper});
  EXPECT_TRUE(host.kill()) << "the child host was not gone 10000 ms after it was killed";
  EXPECT_TRUE(waitGone(helper, 10000)) << "helper outlived its host";
}

}  // namespace

TEST_F(Channel, AHostKilledWithThePollerRunningLeavesNoHelper) {
  // The child opens, starts the poller, names its helper and waits.
  killedHostLeavesNoHelper(workDir, L"ChannelChild.DISABLED_RunsThePoller");
}

TEST_F(Channel, AHostKilledWithARelayedBoxUpLeavesNoHelper) {
  // The child's call raises a box in the helper, which waits for the host's
  // answer while the child's watcher holds the box.
  killedHostLeavesNoHelper(workDir, L"ChannelChild.DISABLED_HoldsARelayedBox");
}

TEST(ChannelChild, DISABLED_HoldsARelayedBox) {
  useOwnCamera();
  uvclq73::sim::reset();
  Lq73Library lib;
  ASSERT_TRUE(lib.load()) << lib.error();
  uvclq73::BoxWatcher watcher(
      [](const uvclq73::Box &) {
        std::printf("helper %lu\n", onlyHelper());
        std::fflush(stdout);
        Sleep(60000);  // the parent ends this process long before
      },
      uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  lib.TrigSingleAF();
}

TEST(ChannelChild, DISABLED_RunsThePoller) {
  useOwnCamera();
  uvclq73::sim::reset();
  Lq73Library lib;
  ASSERT_TRUE(lib.load()) << lib.error();
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  MessageWindow window;
  ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
  ASSERT_TRUE(window.waitForCount(1));
  std::printf("helper %lu\n", onlyHelper());
  std::fflush(stdout);
  Sleep(60000);  // the parent ends this process long before
}

// ---- Several host threads --------------------------------------------------

TEST_F(Channel, BoxesOnTwoThreadsAreUpAtOnceAndHoldUpNoOtherCall) {
  boxes.hold(true);
  int32_t results[2] = {-1, -1};
  std::thread first([&] { results[0] = lib.TrigSingleAF(); });
  std::thread second([&] { results[1] = lib.OpenSensor(); });
  ASSERT_TRUE(boxes.waitFor(2, 20000)) << "two boxes up at the same time";
  // A third thread's call goes through while both are up.
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  EXPECT_EQ(lib.SetLEDValue(2), 0);
  boxes.hold(false);
  first.join();
  second.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, L"Invalid device handle");
  EXPECT_EQ(shown[1].text, L"Invalid device handle");
  EXPECT_NE(shown[0].threadId, shown[1].threadId) << "each on its calling thread";
  EXPECT_EQ(shown[0].processId, GetCurrentProcessId());
  EXPECT_EQ(shown[1].processId, GetCurrentProcessId());
}
