// The 64-bit library forwards every export to its helper: results, output
// values, boxes and the poller's messages are the 32-bit library's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Forward : public BridgeTest {};

}  // namespace

// The camera is opened first and closed last, as the calls between them need it open; a result of
// 1 stands for success in most of them.
TEST_F(Forward, EveryExportReachesTheCameraThroughTheHelper) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(level, CAMSIM_DEFAULT_LED);
  EXPECT_EQ(lib.UserActiveCheck(), CAMSIM_DEFAULT_USER_ACTIVE);
  int32_t value = 0, mode = 0;
  EXPECT_EQ(lib.GetExpValue(&value, &mode), 1);
  EXPECT_EQ(value, CAMSIM_DEFAULT_EXPOSURE);
  EXPECT_EQ(mode, CAMSIM_DEFAULT_EXPOSURE_MODE);
  std::string serial;
  // Each call gives one character, so the serial number takes 16 calls, with indexes 0 to 15.
  for (int i = 0; i < 16; ++i) serial += lib.ReadHardWareSN(i);
  EXPECT_EQ(serial, CAMSIM_DEFAULT_SERIAL);
  EXPECT_EQ(lib.SetLEDValue(3), 1);
  // Looks into the simulated camera itself, as a result of 1 alone would not show that the level
  // arrived.
  EXPECT_EQ(uvclq73::sim::state().ledLevel, 3);
  EXPECT_EQ(lib.SetExpValue(400, 2), 1);
  EXPECT_EQ(lib.TrigSingleAF(), 1);
  EXPECT_EQ(lib.OpenSensor(), 1);
  EXPECT_EQ(lib.StandbySensor(), 1);
  EXPECT_EQ(lib.ResumeSensor(), 1);
  EXPECT_EQ(lib.CloseSensor(), 1);
  EXPECT_EQ(lib.SetSensorStandbyTime(60), 1);
  EXPECT_EQ(lib.GetSensorStandbyTime(), 60u);
  EXPECT_EQ(lib.SetSensorSetting(2), 1);
  EXPECT_EQ(lib.SetDetectMsg(1, 1, 1, 1, 1), 1);
  // 1 because a camera was open; with none open the same call gives 0.
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(Forward, TheHelpersBoxReachesTheHost) {
  // No camera is open, so the call fails, and its box has to be seen in this process.
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"Invalid device handle"));
}
