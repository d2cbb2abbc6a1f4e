// The simulated cam_interface.dll, loaded the way the library loads it: its
// entry points, the strict checks of every request, the scripting and the
// log of calls, and the variants that each lack one entry point. Every other
// test stands on these.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camsim_control.h"
#include "library_test.h"
#include "test_paths.h"

namespace {

using OpenFn = int32_t(__cdecl *)(uint32_t, uint32_t, int32_t);
using ResetFn = int32_t(__cdecl *)(uint32_t, uint32_t);
using IoctlFn = int32_t(__cdecl *)(int32_t, uint32_t, void *, uint32_t, void *, uint32_t,
                                   uint32_t *);
using CloseFn = int32_t(__cdecl *)(int32_t);

constexpr uint32_t kVendor = 0x04F2, kProduct = 0xA002;
// Far beyond any run: only a stuck simulated camera meets it.
constexpr DWORD kLimitMs = 20000;

template <typename Fn>
Fn entry(HMODULE dll, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

struct Api {
  HMODULE dll = nullptr;
  OpenFn open = nullptr;
  ResetFn reset = nullptr;
  IoctlFn ioctl = nullptr;
  CloseFn close = nullptr;
};

Api load(const std::wstring &path) {
  Api a;
  a.dll = LoadLibraryW(path.c_str());
  if (a.dll != nullptr) {
    a.open = entry<OpenFn>(a.dll, "Cam_OpenDevice");
    a.reset = entry<ResetFn>(a.dll, "Cam_ResetDevice");
    a.ioctl = entry<IoctlFn>(a.dll, "Cam_DeviceIOCtrl");
    a.close = entry<CloseFn>(a.dll, "Cam_CloseDevice");
  }
  return a;
}

// cam_interface.dll by name, as the library finds it beside the program, on
// a fresh default camera.
class SimInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    uvclq73::sim::reset();
    attaches = uvclq73::sim::state().attaches;
    a = load(L"cam_interface.dll");
    ASSERT_NE(a.dll, nullptr) << "cam_interface.dll: " << GetLastError();
    ASSERT_TRUE(a.open && a.reset && a.ioctl && a.close) << "entry points";
  }
  void TearDown() override {
    if (a.dll != nullptr) FreeLibrary(a.dll);
  }
  int32_t openCamera() const { return a.open(kVendor, kProduct, 0); }

  Api a;
  uint32_t attaches = 0;
};

TEST_F(SimInterface, CountsItsAttachAndIsLoaded) {
  EXPECT_EQ(uvclq73::sim::state().attaches, attaches + 1) << "attach counted";
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded()) << "interface loaded";
}

TEST_F(SimInterface, OpensAfterAScriptedFailureAndLogsBoth) {
  uvclq73::sim::failNextOpens(1);
  EXPECT_EQ(openCamera(), -1) << "scripted open failure";
  EXPECT_EQ(GetLastError(), 1167u) << "scripted open failure";
  const int32_t h = openCamera();
  EXPECT_EQ(h, CAMSIM_FIRST_HANDLE) << "first handle";
  EXPECT_EQ(a.reset(kVendor, kProduct), 1) << "reset";
  const std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 2u) << "open log";
  EXPECT_EQ(opens[1].arg0, kVendor) << "open log";
  EXPECT_EQ(opens[1].arg1, kProduct) << "open log";
  EXPECT_EQ(opens[1].arg2, 0u) << "open log";
  EXPECT_EQ(opens[1].result, h) << "open log";
  EXPECT_EQ(opens[0].result, -1) << "open log";
}

TEST_F(SimInterface, ClosesAHandleOnce) {
  const int32_t h = openCamera();
  uvclq73::sim::clearCalls();
  EXPECT_EQ(a.close(h), 1) << "close once";
  EXPECT_EQ(a.close(h), 0) << "close once";
  EXPECT_EQ(GetLastError(), 6u) << "close once";
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallClose).size(), 2u) << "close log";
}

TEST_F(SimInterface, AFullHandleTableDropsTheOldest) {
  // Opened by the camera's identity: no other finds it.
  const int32_t first = openCamera();
  ASSERT_NE(first, -1);
  for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i) openCamera();
  EXPECT_EQ(a.close(first), 0) << "oldest dropped";
  EXPECT_EQ(a.close(first + 1), 1) << "oldest dropped";
}

// ---- Every request is checked as strictly as the camera's own library does

enum class Target { Open, Other, MinusOne };  // the open handle, h + 1, -1

struct RequestCase {
  const char *name;
  Target handle;
  uint32_t code;
  bool in;
  uint32_t inSize;
  bool out;
  uint32_t outSize;
  bool count;
  uint32_t err;  // 0: must succeed
};

const RequestCase kRequests[] = {
    {"DeviceId", Target::Open, 0x1002, false, 0, true, 32, true, 0},
    {"Page", Target::Open, 0x1005, false, 0, true, 20, true, 0},
    {"SetLed", Target::Open, 0xA002, true, 4, false, 0, true, 0},
    {"GetStandby", Target::Open, 0xA003, false, 0, true, 4, true, 0},
    {"SetStandby", Target::Open, 0xA004, true, 4, false, 0, true, 0},
    {"Af", Target::Open, 0xC006, false, 0, false, 0, true, 0},
    {"SensorState", Target::Open, 0xC00C, true, 1, false, 0, true, 0},
    {"OpenSensor", Target::Open, 0xD001, false, 0, false, 0, true, 0},
    {"CloseSensor", Target::Open, 0xD002, false, 0, false, 0, true, 0},
    {"Setting", Target::Open, 0xE014, true, 1, false, 0, true, 0},
    {"SetExposure", Target::Open, 0xE026, true, 8, false, 0, true, 0},
    {"GetExposure", Target::Open, 0xE027, false, 0, true, 8, true, 0},
    {"BadHandle", Target::Other, 0x1005, false, 0, true, 20, true, 6},
    {"HandleMinusOne", Target::MinusOne, 0x1005, false, 0, true, 20, true, 6},
    {"UnknownCode", Target::Open, 0x1003, false, 0, true, 20, true, 50},
    {"Page19Bytes", Target::Open, 0x1005, false, 0, true, 19, true, 87},
    {"PageNullOut", Target::Open, 0x1005, false, 0, false, 20, true, 87},
    {"Led1Byte", Target::Open, 0xA002, true, 1, false, 0, true, 87},
    {"InWithoutSize", Target::Open, 0xC006, true, 0, false, 0, true, 87},
    {"OutWithoutSize", Target::Open, 0xC006, false, 0, true, 0, true, 87},
    {"NoCount", Target::Open, 0xC006, false, 0, false, 0, false, 87},
};

class SimRequest : public SimInterface, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(SimRequest, AnswersOrRefusesAndLogsIt) {
  const RequestCase &c = GetParam();
  const int32_t h = openCamera();
  ASSERT_EQ(h, CAMSIM_FIRST_HANDLE);
  const int32_t handle = c.handle == Target::Open ? h : c.handle == Target::Other ? h + 1 : -1;
  uint8_t in[8] = {7, 0, 0, 0, 0, 0, 0, 0}, out[32];
  uint32_t n = 0;
  uvclq73::sim::clearCalls();
  SetLastError(0xDEAD);
  const int32_t r = a.ioctl(handle, c.code, c.in ? in : nullptr, c.inSize, c.out ? out : nullptr,
                            c.outSize, c.count ? &n : nullptr);
  const DWORD err = GetLastError();
  const std::vector<uvclq73::sim::Call> log = uvclq73::sim::calls();
  if (c.err == 0) {
    EXPECT_NE(r, 0) << "succeeds (last error " << err << ")";
    EXPECT_EQ(n, c.outSize) << "bytes returned";
  } else {
    EXPECT_EQ(r, 0) << "refused";
    EXPECT_EQ(err, c.err) << "refused";
  }
  ASSERT_EQ(log.size(), 1u) << "logged";
  EXPECT_EQ(log[0].code, c.code) << "logged";
  EXPECT_EQ(log[0].inSize, c.inSize) << "logged";
  EXPECT_EQ(log[0].outSize, c.outSize) << "logged";
  EXPECT_EQ(bool(log[0].countNull), !c.count) << "logged";
  EXPECT_EQ(bool(log[0].inNull), !c.in) << "logged";
  EXPECT_EQ(log[0].lastError, c.err) << "logged";
  EXPECT_EQ(log[0].result, c.err ? 0 : 1) << "logged";
}

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, SimRequest, ::testing::ValuesIn(kRequests), caseName<RequestCase>);

// ---- Replies and scripting --------------------------------------------------

TEST_F(SimInterface, AnswersTheDefaultDeviceIdAndPage) {
  const int32_t h = openCamera();
  uint8_t rec[32], page[20];
  uint32_t n;
  ASSERT_NE(a.ioctl(h, 0x1002, nullptr, 0, rec, 32, &n), 0) << "device id record";
  EXPECT_EQ(memcmp(rec, "LQ40", 4), 0) << "device id record";
  EXPECT_EQ(memcmp(rec + 16, CAMSIM_DEFAULT_SERIAL, 16), 0) << "device id record";
  ASSERT_NE(a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n), 0) << "default page";
  EXPECT_EQ(page[8], 100) << "default page";
  EXPECT_EQ(page[10], 50) << "default page";
  EXPECT_EQ(page[16], 0) << "default page";
  EXPECT_EQ(page[18], 1) << "default page";
  EXPECT_EQ(page[19], 0) << "default page";
  EXPECT_NE(page[0], 0) << "default page";
  EXPECT_NE(page[17], 0) << "default page";
}

TEST_F(SimInterface, TheLedSetsItsLevelAndThePageByte) {
  const int32_t h = openCamera();
  int32_t led = 0x105;
  uint32_t n;
  ASSERT_NE(a.ioctl(h, 0xA002, &led, 4, nullptr, 0, &n), 0) << "led sets level and page byte";
  EXPECT_EQ(uvclq73::sim::state().ledLevel, 0x105) << "led sets level and page byte";
  EXPECT_EQ(uvclq73::sim::page().led, 5) << "led sets level and page byte";
}

TEST_F(SimInterface, TheExposureReadsBackAsSet) {
  const int32_t h = openCamera();
  uint8_t e[8] = {0x34, 0x12, 0, 0, 0, 0, 0, 0}, exp[8];
  uint32_t n;
  ASSERT_NE(a.ioctl(h, 0xE026, e, 8, nullptr, 0, &n), 0) << "exposure round trip";
  ASSERT_NE(a.ioctl(h, 0xE027, nullptr, 0, exp, 8, &n), 0) << "exposure round trip";
  EXPECT_EQ(memcmp(e, exp, 8), 0) << "exposure round trip";
}

// A focus run and an exposure set raise their events for the next reads of
// the page, whoever reads; a refused request raises none, and the events
// come on top of the flags the page holds.
TEST_F(SimInterface, RaisesTheEventsOfAFocusRunAndAnExposureSet) {
  struct Step {
    const char *what;
    uint32_t code;  // 0: a read of the page
    bool refused;
    uint8_t flags;  // the page's event flags read after the step
  };
  const Step steps[] = {
      {"nothing happened", 0, false, 0x00},
      {"focus run", 0xC006, false, 0x04},
      {"second read", 0, false, 0x04},
      {"exposure set, the focus event's third read", 0xE026, false, 0x05},
      {"exposure event's second read", 0, false, 0x01},
      {"exposure event's third read", 0, false, 0x01},
      {"all read", 0, false, 0x00},
      {"refused focus run", 0xC006, true, 0x00},
      {"refused exposure set", 0xE026, true, 0x00},
  };
  const int32_t h = openCamera();
  uvclq73::sim::setPage({100, 50, 0, 1, 0x10});  // a bit the camera holds itself
  uint8_t page[20], exposure[8] = {0x34, 0x12, 0, 0, 1, 0, 0, 0};
  uint32_t n;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    if (step.code != 0) {
      if (step.refused) uvclq73::sim::refuse(step.code, 31, 1);
      const bool done = a.ioctl(h, step.code, step.code == 0xE026 ? exposure : nullptr,
                                step.code == 0xE026 ? 8 : 0, nullptr, 0, &n) != 0;
      EXPECT_EQ(done, !step.refused);
    }
    ASSERT_NE(a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n), 0);
    EXPECT_EQ(page[19], 0x10 | step.flags);
  }
  EXPECT_EQ(uvclq73::sim::page().flags, 0x10) << "the events are not kept in the page";

  // A camera told to raise none.
  uvclq73::sim::setEventReads(0);
  ASSERT_NE(a.ioctl(h, 0xC006, nullptr, 0, nullptr, 0, &n), 0);
  ASSERT_NE(a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n), 0);
  EXPECT_EQ(page[19], 0x10);
}

TEST_F(SimInterface, RefusesAsScripted) {
  const int32_t h = openCamera();
  uint32_t n, t = 0;
  uvclq73::sim::refuse(0xA003, 31, 1);
  EXPECT_EQ(a.ioctl(h, 0xA003, nullptr, 0, &t, 4, &n), 0) << "scripted refusal";
  EXPECT_EQ(GetLastError(), 31u) << "scripted refusal";
  EXPECT_NE(a.ioctl(h, 0xA003, nullptr, 0, &t, 4, &n), 0) << "refusal count runs out";
  EXPECT_EQ(t, 30u) << "refusal count runs out";
  uvclq73::sim::refuse(0xFFFFFFFF, 0, -1);
  EXPECT_EQ(a.ioctl(h, 0xD001, nullptr, 0, nullptr, 0, &n), 0) << "refuse everything, last-error 0";
  EXPECT_EQ(a.ioctl(h, 0xD002, nullptr, 0, nullptr, 0, &n), 0) << "refuse everything, last-error 0";
  uvclq73::sim::clearRefusal();
}

TEST_F(SimInterface, GivesAScriptedShortReply) {
  const int32_t h = openCamera();
  uint8_t rec[32];
  uint32_t n = 0;
  uvclq73::sim::shortReply(0x1002, 4);
  memset(rec, 0xEE, sizeof rec);
  EXPECT_NE(a.ioctl(h, 0x1002, nullptr, 0, rec, 32, &n), 0) << "short reply";
  EXPECT_EQ(n, 4u) << "short reply";
  EXPECT_EQ(rec[3], '0') << "short reply";
  EXPECT_EQ(rec[4], 0xEE) << "short reply";
  uvclq73::sim::shortReply(0, 0);
}

// Lively: the clock placed in the middle of a step. The step a call met is
// read from the tick the log gives it, so a machine that stalled long enough
// for the clock to run into the next step places it again instead of
// failing.
class SimLively : public SimInterface {
 protected:
  // Places the clock in the middle of step and runs read, again while a
  // request of read met another step; false when no placement held.
  template <typename Read>
  bool atStep(uint32_t step, Read read) {
    for (int placement = 0; placement < 10; ++placement) {
      uvclq73::sim::clearCalls();
      DWORD start;
      {
        uvclq73::sim::Guard g;
        start = GetTickCount() - step * 700 - 350;
        uvclq73::sim::state().livelyStartTick = start;
      }
      read();
      const std::vector<uvclq73::sim::Call> log = uvclq73::sim::calls();
      bool held = !log.empty();
      for (const uvclq73::sim::Call &c : log) held = held && (c.tick - start) / 700 == step;
      if (held) return true;
    }
    return false;
  }
};

TEST_F(SimLively, FollowsTheClock) {
  const int32_t h = openCamera();
  uint8_t page[20], exp[8];
  uint32_t n;
  uvclq73::sim::setLively(true);
  ASSERT_TRUE(atStep(4, [&] { a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n); }))
      << "no placement of the clock at step 4 held for its request";
  EXPECT_EQ(page[19], 4) << "lively step 4";
  EXPECT_EQ(page[8], 200) << "lively step 4";
  EXPECT_EQ(page[16], 1) << "lively step 4";
  ASSERT_TRUE(atStep(6, [&] {
    a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n);
    a.ioctl(h, 0xE027, nullptr, 0, exp, 8, &n);
  })) << "no placement of the clock at step 6 held for its two requests";
  EXPECT_EQ(page[19], 1) << "lively step 6";
  EXPECT_EQ(exp[0], 300 % 256) << "lively step 6";
  EXPECT_EQ(exp[1], 300 / 256) << "lively step 6";
  uvclq73::sim::setLively(false);
}

TEST_F(SimInterface, InjectsFaultsAtTheirRate) {
  const int32_t h = openCamera();
  uint32_t n;
  uvclq73::sim::setFaults(12345, 1000, 1000, 1000, 0);
  EXPECT_EQ(a.ioctl(h, 0xC006, nullptr, 0, nullptr, 0, &n), 0) << "faults at 1000 permille";
  EXPECT_EQ(openCamera(), -1) << "faults at 1000 permille";
  EXPECT_EQ(a.reset(kVendor, kProduct), 0) << "faults at 1000 permille";
  EXPECT_EQ(uvclq73::sim::state().faultsInjected, 3u) << "faults at 1000 permille";
  uvclq73::sim::setFaults(0, 0, 0, 0, 0);
}

TEST_F(SimInterface, CountsTheRequestsOfOneCode) {
  const int32_t h = openCamera();
  uint8_t page[20], exp[8];
  uint32_t n;
  a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n);
  a.ioctl(h, 0xE027, nullptr, 0, exp, 8, &n);
  a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n);
  a.ioctl(h, 0x1005, nullptr, 0, page, 20, &n);
  EXPECT_EQ(uvclq73::sim::ioctls(0x1005).size(), 3u) << "ioctls by code";
}

struct DelayedArgs {
  IoctlFn ioctl;
  int32_t h;
};

DWORD WINAPI delayedAf(void *p) {
  std::unique_ptr<DelayedArgs> x(static_cast<DelayedArgs *>(p));
  uint32_t n;
  return DWORD(x->ioctl(x->h, 0xC006, nullptr, 0, nullptr, 0, &n));
}

TEST_F(SimInterface, LeavesItsLockFreeWhileARequestSleeps) {
  const int32_t h = openCamera();
  uvclq73::sim::setDelay(300);
  // The thread owns its arguments: a test that stops early leaves it nothing
  // that goes away.
  HANDLE th = CreateThread(nullptr, 0, delayedAf, new DelayedArgs{a.ioctl, h}, 0, nullptr);
  ASSERT_NE(th, nullptr);
  ASSERT_TRUE(uvclq73::sim::waitInside(kLimitMs))
      << "the delayed request was not inside the camera within " << kLimitMs << " ms";
  uvclq73::sim::setDelay(0);  // takes the lock
  ASSERT_EQ(WaitForSingleObject(th, kLimitMs), WAIT_OBJECT_0)
      << "the delayed request did not end within " << kLimitMs << " ms";
  DWORD code = 0;
  GetExitCodeThread(th, &code);
  CloseHandle(th);
  EXPECT_EQ(code, 1u) << "delayed request";
  EXPECT_EQ(uvclq73::sim::state().inside, 0) << "delayed request";
  EXPECT_EQ(a.close(h), 1) << "close second handle";
}

TEST_F(SimInterface, CountsItsDetachAndIsUnloaded) {
  const uint32_t detaches = uvclq73::sim::state().detaches;
  FreeLibrary(a.dll);
  a.dll = nullptr;
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded()) << "interface unloaded";
  EXPECT_EQ(uvclq73::sim::state().detaches, detaches + 1) << "detach counted";
  EXPECT_EQ(uvclq73::sim::state().detachWhileInside, 0u) << "detach counted";
}

// ---- The variants, each without one entry point ----------------------------

struct VariantCase {
  const char *name;
  const wchar_t *folder;
  int missing;  // 0 open, 1 reset, 2 ioctl, 3 close
};

const VariantCase kVariants[] = {{"NoOpen", L"no-open", 0},
                                 {"NoReset", L"no-reset", 1},
                                 {"NoIoctl", L"no-ioctl", 2},
                                 {"NoClose", L"no-close", 3}};

class SimVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(SimVariant, LacksOnlyItsEntryPoint) {
  const VariantCase &v = GetParam();
  const Api a = load(uvclq73::test::variantDir(v.folder) + L"cam_interface.dll");
  ASSERT_NE(a.dll, nullptr) << "variant " << uvclq73::test::narrow(v.folder);
  const bool present[4] = {a.open != nullptr, a.reset != nullptr, a.ioctl != nullptr,
                           a.close != nullptr};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(present[i], i != v.missing)
        << "variant " << uvclq73::test::narrow(v.folder) << ", entry " << i;
  FreeLibrary(a.dll);
}

INSTANTIATE_TEST_SUITE_P(Table, SimVariant, ::testing::ValuesIn(kVariants), caseName<VariantCase>);

}  // namespace
