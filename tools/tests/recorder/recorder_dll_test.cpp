// The recorder itself: what it forwards is what the real library got and
// gave (arguments, results, last-error, output buffers), what it writes is
// one whole line per call whatever the threads, and with it in place the
// library's own behaviour suites pass as they do without it.
#include <gtest/gtest.h>

#include <thread>

#include "camsim_control.h"
#include "camsim_profile.h"
#include "child_process.h"
#include "recorder_layout.h"
#include "test_paths.h"

using namespace uvclq73::test::recorder;
namespace sim = uvclq73::sim;

namespace {

#ifndef _WIN64  // the recorder is a 32-bit DLL: loaded here only by a 32-bit test

using OpenFn = int32_t(__cdecl *)(uint32_t, uint32_t, int32_t);
using ResetFn = int32_t(__cdecl *)(uint32_t, uint32_t);
using IoctlFn = int32_t(__cdecl *)(int32_t, uint32_t, void *, uint32_t, void *, uint32_t,
                                   uint32_t *);
using CloseFn = int32_t(__cdecl *)(int32_t);

// The recorder loaded into this process from a folder of its own, in front
// of a copy of the simulated camera, which shares this process's camera.
class LoadedRecorder {
 public:
  explicit LoadedRecorder(bool withReal = true) : folder_(L"recorder-dll") {
    recording_ = folder_.dir() + L"calls.txt";
    SetEnvironmentVariableW(L"LQ73_RECORDING", recording_.c_str());
    if (withReal)
      folder_.layOutRecorder();
    else
      uvclq73::test::copyFile(uvclq73::test::exeDir() + L"recorder\\cam_interface.dll",
                              folder_.dir() + L"cam_interface.dll");
    module_ = LoadLibraryExW((folder_.dir() + L"cam_interface.dll").c_str(), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    loadError_ = GetLastError();
    SetEnvironmentVariableW(L"LQ73_RECORDING", nullptr);
  }
  ~LoadedRecorder() { unload(); }
  void unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  template <typename Fn>
  Fn entry(const char *name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
  }
  HMODULE module() const { return module_; }
  DWORD loadError() const { return loadError_; }
  std::string recording() const { return readFile(recording_); }
  const std::wstring &recordingPath() const { return recording_; }

 private:
  ProgramFolder folder_;
  std::wstring recording_;
  HMODULE module_ = nullptr;
  DWORD loadError_ = 0;
};

std::vector<std::string> linesOf(const std::string &text, const char *kind) {
  std::vector<std::string> found;
  for (const std::string &line : uvclq73::test::splitLines(text))
    if (line.rfind(kind, 0) == 0) found.push_back(line);
  return found;
}

class RecorderDll : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset(); }
};

// Every entry point: the real library sees what the caller passed, the
// caller gets what the real library gave, last-error included (a success
// leaves the caller's last-error as the real library left it), and the line
// says so.
TEST_F(RecorderDll, ForwardsEachEntryPointUnchangedAndRecordsIt) {
  const auto loadedNow = [] {
    sim::Guard guard;
    return sim::state().attaches - sim::state().detaches;
  };
  const uint32_t loadedBefore = loadedNow();
  LoadedRecorder recorder;
  EXPECT_EQ(loadedNow(), loadedBefore + 1);  // the real library, loaded with it
  ASSERT_NE(recorder.module(), nullptr) << recorder.loadError();
  auto open = recorder.entry<OpenFn>("Cam_OpenDevice");
  auto reset = recorder.entry<ResetFn>("Cam_ResetDevice");
  auto ioctl = recorder.entry<IoctlFn>("Cam_DeviceIOCtrl");
  auto close = recorder.entry<CloseFn>("Cam_CloseDevice");
  ASSERT_TRUE(open && reset && ioctl && close);

  sim::failNextOpens(1);
  SetLastError(0);
  EXPECT_EQ(open(0x04F2, 0xA002, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
  sim::setResetResult(0);
  EXPECT_EQ(reset(0x04F2, 0xA002), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  const int32_t h = open(0x04F2, 0xA002, 7);
  ASSERT_NE(h, -1);

  uint8_t record[32] = {};
  uint32_t count = 0xEEEE;
  SetLastError(4321);  // a success leaves it
  EXPECT_EQ(ioctl(h, 0x1002, nullptr, 0, record, 32, &count), 1);
  EXPECT_EQ(GetLastError(), 4321u);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(memcmp(record, "LQ40", 4), 0);
  uint8_t level[4] = {3, 0, 0, 0};
  sim::refuse(0xA002, ERROR_SEM_TIMEOUT, 1);
  EXPECT_EQ(ioctl(h, 0xA002, level, 4, nullptr, 0, &count), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
  EXPECT_EQ(ioctl(h, 0xA002, level, 4, nullptr, 0, &count), 1);
  EXPECT_EQ(close(h), 1);

  // The camera saw exactly what the caller passed.
  const std::vector<sim::Call> calls = sim::calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[2].arg2, 7u);
  EXPECT_EQ(calls[3].code, 0x1002u);
  EXPECT_EQ(calls[3].inNull, 1u);
  EXPECT_EQ(calls[3].outSize, 32u);
  EXPECT_EQ(calls[4].in[0], 3u);
  EXPECT_EQ(calls[4].outNull, 1u);
  EXPECT_EQ(calls[4].countNull, 0u);

  const std::string text = recorder.recording();
  const std::vector<std::string> opens = linesOf(text, "open ");
  ASSERT_EQ(opens.size(), 2u) << text;
  EXPECT_NE(opens[0].find(" vid=04F2 pid=A002 third=0 result=-1 error=1167 us="), std::string::npos)
      << opens[0];
  EXPECT_NE(opens[1].find(" third=7 result=4096 error="), std::string::npos) << opens[1];
  const std::vector<std::string> resets = linesOf(text, "reset ");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_NE(resets[0].find(" result=0 error=31 "), std::string::npos) << resets[0];
  const std::vector<std::string> ioctls = linesOf(text, "ioctl ");
  ASSERT_EQ(ioctls.size(), 3u) << text;
  EXPECT_NE(ioctls[0].find("code=1002 insize=0 outsize=32 in=- out=4C513430"), std::string::npos)
      << ioctls[0];
  EXPECT_NE(ioctls[0].find(" count=32 result=1 "), std::string::npos) << ioctls[0];
  EXPECT_NE(ioctls[1].find("code=A002 insize=4 outsize=0 in=03000000 out=- count=- result=0 "
                           "error=121 us="),
            std::string::npos)
      << ioctls[1];
  EXPECT_NE(ioctls[2].find(" result=1 error="), std::string::npos) << ioctls[2];
  const std::string tid = " tid=" + std::to_string(GetCurrentThreadId()) + " ";
  EXPECT_NE(ioctls[2].find(tid), std::string::npos) << ioctls[2];
  EXPECT_EQ(linesOf(text, "close ").size(), 1u);

  // Unloaded with it: the real library goes, the session is ended.
  recorder.unload();
  EXPECT_FALSE(sim::interfaceLoaded());
  EXPECT_EQ(loadedNow(), loadedBefore);
  const std::string ended = recorder.recording();
  EXPECT_EQ(linesOf(ended, "end pid=").size(), 1u) << ended;
}

// Lines of eight threads at once are whole: the recording reads, one call
// line for each call made.
TEST_F(RecorderDll, LinesOfManyThreadsStayWhole) {
  constexpr int kThreads = 8, kCalls = 300;
  {
    LoadedRecorder recorder;
    ASSERT_NE(recorder.module(), nullptr) << recorder.loadError();
    auto open = recorder.entry<OpenFn>("Cam_OpenDevice");
    auto ioctl = recorder.entry<IoctlFn>("Cam_DeviceIOCtrl");
    const int32_t h = open(0x04F2, 0xA002, 0);
    ASSERT_NE(h, -1);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kCalls; ++i) {
          uint8_t record[32];
          uint32_t count = 0;
          ioctl(h, 0x1002, nullptr, 0, record, 32, &count);
        }
      });
    for (std::thread &t : threads) t.join();
    recorder.unload();
    const ReadRecording read(recorder.recordingPath());
    ASSERT_TRUE(read.ok) << read.problem;
    EXPECT_EQ(read.profile.codes, 1u);
    EXPECT_EQ(read.calls(0x1002), uint32_t(kThreads * kCalls));
  }
}

// Without cam_interface.real.dll there is no camera library: the recorder
// does not load, and its recording says why.
TEST_F(RecorderDll, WithoutTheRealLibraryTheLoadFailsAndSaysWhy) {
  LoadedRecorder recorder(false);
  EXPECT_EQ(recorder.module(), nullptr);
  const std::string text = recorder.recording();
  EXPECT_EQ(linesOf(text, "note ").size(), 1u) << text;
  EXPECT_NE(text.find("cannot load the real library"), std::string::npos) << text;
}

#endif  // _WIN64

// The library's behaviour suites, run from a folder where the recorder stands
// between the library and the simulated camera: they pass as they do
// without it, and what it wrote of them reads as a recording.
class RecorderInPlace : public ::testing::TestWithParam<const wchar_t *> {};

TEST_P(RecorderInPlace, BehaviourSuitePasses) {
  ProgramFolder folder(L"transparent");
  const std::wstring program = GetParam();
  std::vector<std::wstring> files = {program, L"UvcLq73.dll"};
  if (sizeof(void *) == 8) {
    files.push_back(L"x86\\UvcLq73Host32.exe");
    files.push_back(L"x86\\UvcLq73.dll");
  }
  ASSERT_TRUE(folder.copy(files));
  ASSERT_TRUE(folder.layOutRecorder());
  const std::wstring recording = folder.dir() + L"suite.txt";
  SetEnvironmentVariableW(L"LQ73_RECORDING", recording.c_str());
  const uvclq73::test::ChildRun run =
      uvclq73::test::runChild(folder.dir() + program, L"", folder.dir(), 280000);
  SetEnvironmentVariableW(L"LQ73_RECORDING", nullptr);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[  FAILED  ]"), std::string::npos) << run.output;

  const ReadRecording read(recording);
  EXPECT_TRUE(read.ok) << read.problem;
  EXPECT_GT(read.profile.opens.count, 10u);
}

INSTANTIATE_TEST_SUITE_P(Suites, RecorderInPlace,
                         ::testing::Values(L"controls_tests.exe", L"verified_open_tests.exe"),
                         [](const ::testing::TestParamInfo<const wchar_t *> &param) {
                           return std::string(param.index == 0 ? "Controls" : "VerifiedOpen");
                         });

}  // namespace
