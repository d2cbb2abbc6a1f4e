// The inner reads against an interface library without Cam_DeviceIOCtrl.
// The library's objects live in this program and load cam_interface.dll from
// the program's folder, so these tests run in a copy of the program placed
// beside the no-ioctl variant's cam_interface.dll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "UvcLq73.h"
#include "box_observer.h"
#include "camsim_control.h"
#include "common/library_state.h"
#include "controls/property_page.h"
#include "expected.h"
#include "library_test.h"
#include "program_copy.h"
#include "test_paths.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr wchar_t kCopyName[] = L"no_ioctl_internal.exe";

bool runningAsCopy() {
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring path(self, n);
  size_t slash = path.find_last_of(L'\\');
  return _wcsicmp(path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), kCopyName) == 0;
}

class NoIoctlInternal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runningAsCopy()) GTEST_SKIP() << "runs in the copy made by NoIoctlInternalCopy";
    uvclq73::sim::reset();
    ASSERT_EQ(uvclq73::lib::gLibrary.hDevice.load(), uvclq73::lib::kNoDevice)
        << "camera left open by an earlier test";
    ASSERT_EQ(Lq73_OpenDevice(0x04F2A002), 1);
    uvclq73::sim::clearCalls();
  }
  void TearDown() override {
    if (!runningAsCopy()) return;
    Lq73_CloseDevice();
    for (const std::wstring &text : boxes.take())
      ADD_FAILURE() << "box not asserted by the test: \"" << narrow(text) << "\"";
  }
  BoxObserver boxes;
};

}  // namespace

TEST_F(NoIoctlInternal, PropExShowsTheAccessBoxAndWritesNothing) {
  int32_t zoom = -1, af = -1, led = -1;
  uint8_t flags = 0xEE;
  EXPECT_EQ(uvclq73::lib::GetPropEx(&zoom, &af, &led, &flags), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot access: Cam_DeviceIOCtrl GET LED"));
  EXPECT_EQ(zoom, -1);
  EXPECT_EQ(af, -1);
  EXPECT_EQ(led, -1);
  EXPECT_EQ(flags, 0xEE);
  // With no location at all the lookup still comes first.
  EXPECT_EQ(uvclq73::lib::GetPropEx(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot access: Cam_DeviceIOCtrl GET LED"));
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

TEST_F(NoIoctlInternal, LedLevelThatCannotBeSentIsNotTheLastOne) {
  uvclq73::lib::gLibrary.iLastLedValue.store(4);
  EXPECT_EQ(Lq73_SetLEDValue(6), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot access: Cam_DeviceIOCtrl SET LED"));
  EXPECT_EQ(uvclq73::lib::gLibrary.iLastLedValue.load(), 4);
}

TEST(NoIoctlInternalCopy, RunsTheInnerReadsBesideTheVariant) {
  if (runningAsCopy()) GTEST_SKIP() << "this is the copy";
  const ChildRun child = runProgramCopy(
      {kCopyName,
       {{variantDir(uvclq73::test::kNoIoctlVariant) + L"cam_interface.dll", L"cam_interface.dll"}},
       L"NoIoctlInternal.*"});
  EXPECT_TRUE(passedAll(child, 2));
}
