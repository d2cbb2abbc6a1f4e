// How the operations translate between the host's values and the camera's:
// mappings, ranges, absent locations and the extremes of 32 bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "expected.h"
#include "operations.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Every interpreted field differs, so a read at the wrong offset shows.
uvclq73::sim::Page noisyPage(uint8_t led, uint8_t userActive) {
  return uvclq73::sim::Page{0x1234, 0x5678, led, userActive, 0x9A};
}

uint32_t le32(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The one request of `code` since the log was cleared.
uvclq73::sim::Call onlyRequest(uint32_t code) {
  std::vector<uvclq73::sim::Call> all = uvclq73::sim::calls();
  EXPECT_EQ(all.size(), 1u);
  std::vector<uvclq73::sim::Call> sent = uvclq73::sim::ioctls(code);
  return sent.empty() ? uvclq73::sim::Call{} : sent[0];
}

class Values : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(openCamera(lib), -1);
  }
};

template <class Case>
class ValueTable : public Values, public ::testing::WithParamInterface<Case> {};

}  // namespace

// ---- Property page readers -------------------------------------------------

struct LedRead {
  uint8_t byte;
  int32_t result;
};
using LedLevelRead = ValueTable<LedRead>;

TEST_P(LedLevelRead, StoresTheByteAndTellsWhetherItIsALevel) {
  uvclq73::sim::setPage(noisyPage(GetParam().byte, 0x77));
  int32_t level = -5;
  EXPECT_EQ(lib.GetLEDValue(&level), GetParam().result);
  EXPECT_EQ(level, GetParam().byte) << "stored also when out of range";
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Controls, LedLevelRead,
                         ::testing::Values(LedRead{0, 1}, LedRead{6, 1}, LedRead{7, 0},
                                           LedRead{0x80, 0}, LedRead{0xFF, 0}));

using UserActiveRead = ValueTable<uint8_t>;

TEST_P(UserActiveRead, ReturnsTheFlagByte) {
  uvclq73::sim::setPage(noisyPage(3, GetParam()));
  EXPECT_EQ(lib.UserActiveCheck(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controls, UserActiveRead, ::testing::Values(0, 1, 2, 0x80, 0xFF));

// ---- LED level -------------------------------------------------------------

using LedLevelSet = ValueTable<int32_t>;

TEST_P(LedLevelSet, SendsTheLevelUnchecked) {
  const int32_t level = GetParam();
  EXPECT_EQ(lib.SetLEDValue(level), 1);
  uvclq73::sim::Call c = onlyRequest(0xA002);
  EXPECT_EQ(le32(c.in), static_cast<uint32_t>(level));
  EXPECT_EQ(uvclq73::sim::state().ledLevel, level);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Controls, LedLevelSet,
                         ::testing::Values(0, 3, 6, 7, 256, -1, INT_MIN, INT_MAX));

TEST_F(Values, LedLevelSevenReadsBackAsNoLevel) {
  ASSERT_EQ(lib.SetLEDValue(7), 1);
  int32_t level = -5;
  EXPECT_EQ(lib.GetLEDValue(&level), 0);
  EXPECT_EQ(level, 7);
}

// ---- Exposure --------------------------------------------------------------

struct ExposureSet {
  int32_t value, hostMode;
  uint32_t cameraValue, cameraMode;
};
using ExposureWrite = ValueTable<ExposureSet>;

TEST_P(ExposureWrite, SendsValueAndCameraMode) {
  const ExposureSet &e = GetParam();
  EXPECT_EQ(lib.SetExpValue(e.value, e.hostMode), 1);
  uvclq73::sim::Call c = onlyRequest(0xE026);
  EXPECT_EQ(le32(c.in), e.cameraValue);
  EXPECT_EQ(le32(c.in + 4), e.cameraMode);
}

INSTANTIATE_TEST_SUITE_P(Controls, ExposureWrite,
                         ::testing::Values(ExposureSet{500, 2, 500, 0}, ExposureSet{500, 1, 500, 1},
                                           ExposureSet{500, 7, 500, 7}, ExposureSet{500, 0, 500, 0},
                                           ExposureSet{0, 3, 0, 3},
                                           ExposureSet{-1, -1, 0xFFFFFFFF, 0xFFFFFFFF},
                                           ExposureSet{INT_MIN, INT_MIN, 0x80000000, 0x80000000},
                                           ExposureSet{INT_MAX, INT_MAX, 0x7FFFFFFF, 0x7FFFFFFF}));

struct ExposureGet {
  uint32_t cameraValue, cameraMode;
  int32_t value, mode;  // mode kUntouched: the location keeps what it had
};
constexpr int32_t kUntouched = -777;
using ExposureRead = ValueTable<ExposureGet>;

TEST_P(ExposureRead, StoresValueAndHostMode) {
  const ExposureGet &e = GetParam();
  uvclq73::sim::setExposure(e.cameraValue, e.cameraMode);
  int32_t value = -5, mode = kUntouched;
  EXPECT_EQ(lib.GetExpValue(&value, &mode), 1);
  EXPECT_EQ(value, e.value);
  EXPECT_EQ(mode, e.mode);
  uvclq73::sim::Call c = onlyRequest(0xE027);
  EXPECT_EQ(c.outSize, 8u);
}

INSTANTIATE_TEST_SUITE_P(Controls, ExposureRead,
                         ::testing::Values(ExposureGet{500, 0, 500, 2}, ExposureGet{500, 1, 500, 1},
                                           ExposureGet{123, 5, 123, kUntouched},
                                           ExposureGet{9, 2, 9, kUntouched},
                                           ExposureGet{0xFFFFFFFF, 0xFFFFFFFF, -1, kUntouched},
                                           ExposureGet{0x80000000, 0, INT_MIN, 2},
                                           ExposureGet{0x7FFFFFFF, 1, INT_MAX, 1}));

// A read that fails writes neither location, whatever made it fail.
enum class ReadFailure { Refused, NoCamera, NoIoctl };

struct FailedReadCase {
  const char *name;
  ReadFailure how;
  std::vector<std::wstring> boxes;  // of GetLEDValue, then GetExpValue
};

std::ostream &operator<<(std::ostream &os, const FailedReadCase &c) { return os << c.name; }

class FailedRead : public LibraryTest, public ::testing::WithParamInterface<FailedReadCase> {
 protected:
  std::wstring libraryFolder() override {
    return GetParam().how == ReadFailure::NoIoctl ? variantDir(kNoIoctlVariant) : std::wstring();
  }
};

TEST_P(FailedRead, WritesNoLocation) {
  const FailedReadCase &c = GetParam();
  uvclq73::sim::setPage(noisyPage(4, 1));
  uvclq73::sim::setExposure(123, 0);
  if (c.how != ReadFailure::NoCamera) {
    ASSERT_NE(openCamera(lib), -1);
  }
  if (c.how == ReadFailure::Refused) uvclq73::sim::refuse(0xFFFFFFFF, 31);

  int32_t level = -5, value = -5, mode = -5;
  EXPECT_EQ(lib.GetLEDValue(&level), 0);
  EXPECT_EQ(lib.GetExpValue(&value, &mode), 0);
  EXPECT_THAT(boxes.take(), ElementsAreArray(c.boxes));
  EXPECT_EQ(level, -5);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(mode, -5);
  EXPECT_EQ(uvclq73::sim::calls().size(), c.how == ReadFailure::Refused ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FailedRead,
    ::testing::Values(FailedReadCase{"Refused",
                                     ReadFailure::Refused,
                                     {L"NG: GetLEDValue", L"NG: Lq73_GetExpValue"}},
                      FailedReadCase{"NoCamera", ReadFailure::NoCamera, {kInvalidHandle}},
                      FailedReadCase{"NoIoctl",
                                     ReadFailure::NoIoctl,
                                     {L"cannot access: Cam_DeviceIOCtrl GET LED",
                                      L"cannot access: Cam_DeviceIOCtrl Lq73_GetExpValue"}}),
    [](const ::testing::TestParamInfo<FailedReadCase> &i) { return std::string(i.param.name); });

// The host forgot a location: no request, no box, and the given one is left.
TEST_F(Values, AbsentLocationsAreRefusedQuietly) {
  struct Case {
    const char *name;
    int32_t (*call)(Lq73Library &, int32_t *given);
  };
  static constexpr Case kCases[] = {
      {"GetExpValue(NULL, &mode)",
       [](Lq73Library &l, int32_t *g) { return l.GetExpValue(nullptr, g); }},
      {"GetExpValue(&value, NULL)",
       [](Lq73Library &l, int32_t *g) { return l.GetExpValue(g, nullptr); }},
      {"GetExpValue(NULL, NULL)",
       [](Lq73Library &l, int32_t *) { return l.GetExpValue(nullptr, nullptr); }},
      {"GetLEDValue(NULL)", [](Lq73Library &l, int32_t *) { return l.GetLEDValue(nullptr); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t given = -5;
    EXPECT_EQ(c.call(lib, &given), 0);
    EXPECT_EQ(given, -5);
    EXPECT_THAT(boxes.take(), IsEmpty());
    EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
  }
  // Still fine afterwards.
  int32_t value = 0, mode = 0;
  EXPECT_EQ(lib.GetExpValue(&value, &mode), 1);

  // Without a camera the absent location still wins: no "Invalid device
  // handle" box.
  ASSERT_EQ(lib.CloseDevice(), 1);
  uvclq73::sim::clearCalls();
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " without a camera");
    int32_t given = -5;
    EXPECT_EQ(c.call(lib, &given), 0);
    EXPECT_EQ(given, -5);
    EXPECT_THAT(boxes.take(), IsEmpty());
  }
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

// ---- Requests without an output: the camera acts on each once -----------

TEST_F(Values, PowerAndFocusRequestsReachTheCamera) {
  const uint32_t triggers = uvclq73::sim::state().afTriggers;
  EXPECT_EQ(lib.TrigSingleAF(), 1);
  EXPECT_EQ(uvclq73::sim::state().afTriggers, triggers + 1);
  EXPECT_EQ(lib.OpenSensor(), 1);
  EXPECT_EQ(uvclq73::sim::state().sensorOpen, 1u);
  EXPECT_EQ(lib.CloseSensor(), 1);
  EXPECT_EQ(uvclq73::sim::state().sensorOpen, 0u);
  EXPECT_EQ(uvclq73::sim::calls().size(), 3u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// ---- Standby timer ---------------------------------------------------------

using StandbyTime = ValueTable<uint32_t>;

TEST_P(StandbyTime, ReadReturnsTheCamerasTime) {
  uvclq73::sim::setStandbyTime(GetParam());
  EXPECT_EQ(lib.GetSensorStandbyTime(), GetParam());
  EXPECT_EQ(onlyRequest(0xA003).outSize, 4u);
}

TEST_P(StandbyTime, SetSendsTheFourBytes) {
  EXPECT_EQ(lib.SetSensorStandbyTime(GetParam()), 1);
  EXPECT_EQ(le32(onlyRequest(0xA004).in), GetParam());
  EXPECT_EQ(uvclq73::sim::state().standbyTime, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controls, StandbyTime,
                         ::testing::Values(0u, 1u, 0x12345678u, 0x7FFFFFFFu, 0x80000000u,
                                           0xFFFFFFFFu));

TEST_F(Values, RefusedStandbyTimeReadsAsZero) {
  uvclq73::sim::setStandbyTime(45);
  uvclq73::sim::refuse(0xA003, 1167, 1);
  EXPECT_EQ(lib.GetSensorStandbyTime(), 0u);
  EXPECT_THAT(boxes.take(), ElementsAre(L"NG: GetStandbyTime"));
  EXPECT_EQ(lib.GetSensorStandbyTime(), 45u);
}

// ---- Standard setting mode -------------------------------------------------

struct Setting {
  int32_t hostMode;
  uint8_t byte;
};
using SettingMode = ValueTable<Setting>;

TEST_P(SettingMode, SendsTheMappedByteAndNamesTheHostModeWhenRefused) {
  const Setting &s = GetParam();
  EXPECT_EQ(lib.SetSensorSetting(s.hostMode), 1);
  EXPECT_EQ(onlyRequest(0xE014).in[0], s.byte);
  EXPECT_EQ(uvclq73::sim::state().settingMode, s.byte);

  uvclq73::sim::clearCalls();
  uvclq73::sim::refuse(0xE014, 31, 1);
  EXPECT_EQ(lib.SetSensorSetting(s.hostMode), 0);
  EXPECT_EQ(onlyRequest(0xE014).in[0], s.byte);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot set SettingMode " + std::to_wstring(s.hostMode)));
}

INSTANTIATE_TEST_SUITE_P(Controls, SettingMode,
                         ::testing::Values(Setting{1, 3}, Setting{2, 2}, Setting{3, 0},
                                           Setting{4, 1}, Setting{0, 0}, Setting{5, 0},
                                           Setting{9, 0}, Setting{257, 0}, Setting{258, 0},
                                           Setting{-1, 0}, Setting{INT_MIN, 0},
                                           Setting{INT_MAX, 0}));
