// What a model-verified open leaves behind when the camera is the wrong
// model, its record cannot be read, or it cannot be opened at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "expected.h"
#include "library_test.h"
#include "program_copy.h"
#include "test_paths.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Selector 0x3322 opens product 0xA002; the default camera is of model
// LQ73_CODE_4, which 0x3322 expects and 0xA998 does not. A camera of 0xA998's
// product with the default record is a camera of the wrong model.
constexpr uint32_t kMatching = 0x3322;
constexpr uint32_t kOtherModel = 0xA998;
constexpr uint32_t kOtherProduct = 0x3002;

constexpr wchar_t kNoOpen[] = L"no-open";
constexpr wchar_t kNoIoctl[] = L"no-ioctl";
constexpr wchar_t kNoClose[] = L"no-close";

}  // namespace

class WrongModel : public LibraryTest {};

TEST_F(WrongModel, ClosesTheCameraAndUnloadsTheInterface) {
  uvclq73::sim::setIdentity(0x04F2, kOtherProduct);
  EXPECT_EQ(lib.OpenVorixDevice(kOtherModel), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 1u);
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, opens[0].result);
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  // Closed in the library's state as well.
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

using NoCloseWrongModel = VariantTest<kNoClose>;

TEST_F(NoCloseWrongModel, ReportsTheCloseThenTheModelAndStaysOpen) {
  uvclq73::sim::setIdentity(0x04F2, kOtherProduct);
  EXPECT_EQ(lib.OpenVorixDevice(kOtherModel), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoCloseEntry, kWrongModel));
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  const int32_t handle = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  // The wrong camera is still the library's camera.
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  std::vector<uvclq73::sim::Call> pages = uvclq73::sim::ioctls(kReadPage);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].handle, handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

class UnreadableRecord : public LibraryTest {};

TEST_F(UnreadableRecord, ReportsAndLeavesTheCameraOpen) {
  uvclq73::sim::refuse(kDeviceId, ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoSerial));
  EXPECT_EQ(uvclq73::sim::ioctls(kDeviceId).size(), 1u);
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  const int32_t handle = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
  EXPECT_EQ(lib.CloseDevice(), 1);
  std::vector<uvclq73::sim::Call> closes = uvclq73::sim::calls(kCamSimCallClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

using NoIoctlRecord = VariantTest<kNoIoctl>;

TEST_F(NoIoctlRecord, ReportsLikeARefusalAndLeavesTheCameraOpen) {
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoSerial));
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallOpen).size(), 1u);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallClose).size(), 1u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// ---- The camera does not open: as for the open by USB identity ----------

namespace {

// Product 0x3008 both ways: by USB identity, and as model 0x8003, whose code
// the camera carries so that an open that gets through is accepted.
enum class OpenKind { Plain, Verified };

int32_t openProduct3008(OpenKind how, Lq73Library &lib) {
  return how == OpenKind::Plain ? lib.OpenDevice(0x04F23008) : lib.OpenVorixDevice(0x8003);
}

const char *kindName(OpenKind how) { return how == OpenKind::Plain ? "Plain" : "Verified"; }

constexpr wchar_t kNoReset[] = L"no-reset";

struct OpenFailure {
  const char *name;
  const wchar_t *variant;  // null: the complete interface library
  bool openBefore;         // another camera is open when the open starts
  uint32_t failures;       // Cam_OpenDevice attempts that fail
  int32_t resetResult;
  int32_t result;
  size_t opens, resets;  // calls of Cam_OpenDevice, Cam_ResetDevice
  std::vector<std::wstring> boxes;
  bool openAfter;  // a camera is open in the library's state afterwards
};

const OpenFailure kOpenFailures[] = {
    {"SecondAttempt", nullptr, false, 1, 1, 1, 2, 1, {}, true},
    {"ThreeFailures", nullptr, false, 3, 1, 0, 3, 3, {kThreeFailures}, false},
    {"ResetsRefused",
     nullptr,
     false,
     3,
     0,
     0,
     3,
     3,
     {kResetRefused, kResetRefused, kResetRefused, kThreeFailures},
     false},
    {"NoReset",
     kNoReset,
     false,
     3,
     1,
     0,
     3,
     0,
     {kNoResetEntry, kNoResetEntry, kNoResetEntry, kThreeFailures},
     false},
    {"NoOpenEntry", kNoOpen, false, 0, 1, 0, 0, 0, {kNoOpenEntry}, false},
    // The earlier handle is dropped, not closed.
    {"ThreeFailuresDropTheOpenCamera", nullptr, true, 3, 1, 0, 3, 3, {kThreeFailures}, false},
};

using OpenFailureParam = std::tuple<OpenKind, OpenFailure>;

class SameAsPlainOpen : public LibraryTest, public ::testing::WithParamInterface<OpenFailureParam> {
 protected:
  std::wstring libraryFolder() override {
    const wchar_t *variant = std::get<1>(GetParam()).variant;
    return variant ? variantDir(variant) : std::wstring();
  }
};

}  // namespace

TEST_P(SameAsPlainOpen, ShowsLogsAndLeavesTheSame) {
  const OpenKind how = std::get<0>(GetParam());
  const OpenFailure &c = std::get<1>(GetParam());
  uvclq73::sim::setModelCode(LQ73_CODE_6);
  if (c.openBefore) {
    ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  }
  uvclq73::sim::setIdentity(0x04F2, 0x3008);
  uvclq73::sim::clearCalls();
  uvclq73::sim::failNextOpens(c.failures);
  uvclq73::sim::setResetResult(c.resetResult);
  const size_t recordsBefore = log().messages().size();

  EXPECT_EQ(openProduct3008(how, lib), c.result);

  EXPECT_THAT(boxes.take(), ElementsAreArray(c.boxes));
  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  std::vector<uvclq73::sim::Call> resets = uvclq73::sim::calls(kCamSimCallReset);
  EXPECT_EQ(opens.size(), c.opens);
  EXPECT_EQ(resets.size(), c.resets);
  for (const std::vector<uvclq73::sim::Call> *list : {&opens, &resets})
    for (const uvclq73::sim::Call &call : *list) {
      EXPECT_EQ(call.arg0, 0x04F2u);
      EXPECT_EQ(call.arg1, 0x3008u);
    }
  for (const uvclq73::sim::Call &open : opens) EXPECT_EQ(open.arg2, 0u);
  // Each failed attempt is followed by its reset before the next attempt.
  const size_t failed = c.opens - (c.result ? 1 : 0);
  std::vector<uint32_t> order, expectedOrder;
  for (const uvclq73::sim::Call &call : uvclq73::sim::calls())
    if (call.entry == kCamSimCallOpen || call.entry == kCamSimCallReset)
      order.push_back(call.entry);
  for (size_t i = 0; i < c.opens; ++i) {
    expectedOrder.push_back(kCamSimCallOpen);
    if (i < failed && c.resets) expectedOrder.push_back(kCamSimCallReset);
  }
  EXPECT_THAT(order, ElementsAreArray(expectedOrder)) << "1 open, 2 reset";
  // One retry record per failed attempt, whatever became of the reset.
  std::vector<std::wstring> records = log().messages();
  ASSERT_GE(records.size(), recordsBefore);
  EXPECT_THAT(std::vector<std::wstring>(
                  records.begin() + static_cast<std::ptrdiff_t>(recordsBefore), records.end()),
              ElementsAreArray(std::vector<std::wstring>(failed, kRetry)));
  // Every open that got past loading leaves the interface loaded.
  EXPECT_TRUE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());

  EXPECT_EQ(lib.CloseDevice(), c.openAfter ? 1 : 0);
  EXPECT_EQ(uvclq73::sim::calls(kCamSimCallClose).size(), c.openAfter ? 1u : 0u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Opens, SameAsPlainOpen,
                         ::testing::Combine(::testing::Values(OpenKind::Plain, OpenKind::Verified),
                                            ::testing::ValuesIn(kOpenFailures)),
                         [](const ::testing::TestParamInfo<OpenFailureParam> &i) {
                           return std::string(kindName(std::get<0>(i.param))) + "_" +
                                  std::get<1>(i.param).name;
                         });

// With no cam_interface.dll anywhere the library looks. This program's own
// folder holds one, and the library's search takes the program's folder, so
// the test runs in a copy of this program placed alone with UvcLq73.dll.
class NoInterface : public LibraryTest, public ::testing::WithParamInterface<OpenKind> {};

TEST_P(NoInterface, ReportsTheLoadFailure) {
  if (fileExists(exeDir() + L"cam_interface.dll"))
    GTEST_SKIP() << "runs in the copy made by NoInterfaceCopy";
  const size_t recordsBefore = log().messages().size();
  EXPECT_EQ(openProduct3008(GetParam(), lib), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoInterface));
  EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
  EXPECT_EQ(log().messages().size(), recordsBefore);
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Opens, NoInterface, ::testing::Values(OpenKind::Plain, OpenKind::Verified),
                         [](const ::testing::TestParamInfo<OpenKind> &i) {
                           return std::string(kindName(i.param));
                         });

TEST(NoInterfaceCopy, RunsReportsTheLoadFailureAlone) {
  if (!fileExists(exeDir() + L"cam_interface.dll")) GTEST_SKIP() << "this is the copy";
  const ChildRun child = runProgramCopy({L"verified_open_tests.exe",
                                         {{exeDir() + L"UvcLq73.dll", L"UvcLq73.dll"}},
                                         L"*NoInterface.*"});
  EXPECT_TRUE(passedAll(child, 2));
}
