// C hosts run unattended (c_host/unattended_host.c), each a process of its
// own on this test's camera: every box reported and dismissed, so that the
// host runs through a failing call and the poller's box without anybody
// clicking, and a host that never stops, or unloads UvcLq73Boxes.dll
// first, ends cleanly.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "boxes_fixture.h"
#include "child_process.h"
#include "expected.h"
#include "test_paths.h"

namespace uvclq73::test::boxes {
namespace {

using ::testing::ElementsAreArray;

// A stuck box would hold the host until this limit, which then fails the
// test; the host itself takes well under a second.
constexpr DWORD kHostLimitMs = 30000;

// The host's lines, with the thread id of each "box" line cut out and
// returned apart.
std::vector<std::string> linesOf(const ChildRun &run, std::vector<unsigned long> &boxThreads) {
  std::vector<std::string> out;
  for (std::string line : run.lines()) {
    if (line.rfind("box ", 0) == 0) {
      const size_t idStart = line.find(' ', 4) + 1;
      const size_t idEnd = line.find(' ', idStart);
      boxThreads.push_back(std::stoul(line.substr(idStart, idEnd - idStart)));
      line.erase(idStart - 1, idEnd - idStart + 1);
    }
    out.push_back(line);
  }
  return out;
}

ChildRun runHost(const wchar_t *exe, const std::wstring &args, const std::wstring &dir) {
  ChildRun run = runChild(joinPath(exeDir(), exe), args, dir, kHostLimitMs);
  // A 64-bit host that ends with its camera open takes its helper with it,
  // which never lets go of this test's camera: the camera counts as free.
  if (kBridged) uvclq73::sim::forgetEndedHelper();
  return run;
}

struct HostCase {
  const char *name;
  const wchar_t *arg;
  uint32_t refused;  // the request the camera refuses once; 0: none
  std::vector<std::string> lines;
};

void PrintTo(const HostCase &c, std::ostream *os) { *os << c.name; }

const HostCase kHostCases[] = {
    {"FailingCallWithoutCamera",
     L"invalid",
     0,
     {"result start 0", "result watching 1", "box main ERROR!!|Invalid device handle",
      "result TrigSingleAF 0"}},
    {"RefusedRequest",
     L"refused",
     kSetLed,
     {"result start 0", "result watching 1", "result OpenDevice 1",
      "box main ERROR!!|NG: SetLEDValue", "result SetLEDValue 0"}},
    {"PollersBox",
     L"poller",
     kReadPage,
     {"result start 0", "result watching 1", "result OpenDevice 1",
      "result StartThreadToDetectPropChange 1", "box other ERROR!!|NG: GetPropEx",
      "result poller box 1"}},
};

class CHost : public BoxesTest, public ::testing::WithParamInterface<HostCase> {};

// The host links both import libraries and ends with the watch on, its
// camera open and (the poller case) its poller running.
TEST_P(CHost, RunsUnattendedThroughItsBoxesAndEndsWithoutStop) {
  const HostCase &c = GetParam();
  if (c.refused != 0) uvclq73::sim::refuse(c.refused, 0, 1);
  const ChildRun run = runHost(L"boxes_c_host.exe", c.arg, workDir);
  ASSERT_TRUE(run.started);
  std::vector<unsigned long> threads;
  EXPECT_THAT(linesOf(run, threads), ElementsAreArray(c.lines)) << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  if (c.refused == 0 || threads.size() != 1) return;
  // The request's thread: the poller's or the calling thread or, in a 64-bit
  // host, a thread of its helper, whose box the host reported on the thread
  // that showed it (the calling thread, or the one that shows the poller's).
  const std::vector<uvclq73::sim::Call> refused = uvclq73::sim::ioctls(c.refused);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0].threadId == threads[0], !kBridged);
}

INSTANTIATE_TEST_SUITE_P(Boxes, CHost, ::testing::ValuesIn(kHostCases),
                         [](const auto &param) { return std::string(param.param.name); });

// A host in another language: both DLLs loaded by name, the watch started
// before UvcLq73.dll is loaded, the library unloaded and loaded again, then
// UvcLq73Boxes.dll let go of with the watch on, and the process ends
// without Stop.
TEST_F(BoxesTest, HostThatLoadsByNameAndUnloadsWithoutStop) {
  const ChildRun run = runHost(L"boxes_c_loader.exe", L"", workDir);
  ASSERT_TRUE(run.started);
  std::vector<unsigned long> threads;
  const std::vector<std::string> expected = {
      "result start 0",
      "result watching 0",
      "result watching 1",
      "box main ERROR!!|Invalid device handle",
      "result first:TrigSingleAF 0",
      "result unloaded 1",
      "result watching 0",
      "result watching 1",
      "box main ERROR!!|Invalid device handle",
      "result again:TrigSingleAF 0",
      "result unloaded 1",
      "result watching 0",
      "result boxes loaded 1",
      "result watching 1",
      "box main ERROR!!|Invalid device handle",
      "result after FreeLibrary:TrigSingleAF 0",
      "result unloaded 1",
      "result watching 0",
  };
  EXPECT_THAT(linesOf(run, threads), ElementsAreArray(expected)) << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
}

}  // namespace
}  // namespace uvclq73::test::boxes
