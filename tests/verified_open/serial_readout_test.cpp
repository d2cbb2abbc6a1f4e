// The hardware serial, one character of the device ID record per call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "expected.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::IsEmpty;

namespace {

constexpr uint8_t kUnreadable = 'F';

// No byte is 'F', so a read that slips to a neighbouring byte cannot pass
// for the "unreadable" answer, and the serial's last byte has its high bit
// set.
struct TestRecord {
  uint8_t bytes[32];
  TestRecord() {
    std::memcpy(bytes, LQ73_CODE_4, 4);
    for (int i = 4; i < 16; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
    const char serial[] = "0123456789ABCDE";
    std::memcpy(bytes + 16, serial, 15);
    bytes[31] = 0xC4;
  }
};

class Serial : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    if (HasFatalFailure()) return;
    uvclq73::sim::setDeviceIdRecord(record.bytes);
  }
  void open() {
    ASSERT_EQ(lib.OpenVorixDevice(0x3322), 1);
    uvclq73::sim::clearCalls();
  }
  uint8_t read(int32_t index) { return static_cast<uint8_t>(lib.ReadHardWareSN(index)); }
  // The one full device ID request each read makes.
  void expectOneRequest(int32_t handle) {
    std::vector<uvclq73::sim::Call> calls = uvclq73::sim::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, kCamSimCallIoctl);
    EXPECT_EQ(calls[0].code, kDeviceId);
    EXPECT_EQ(calls[0].handle, handle);
    EXPECT_EQ(calls[0].outSize, 32u);
    EXPECT_EQ(calls[0].inSize, 0u);
    uvclq73::sim::clearCalls();
  }
  int32_t openHandle() {
    std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
    return opens.empty() ? -1 : opens.back().result;
  }
  TestRecord record;
};

class SerialIndex : public Serial, public ::testing::WithParamInterface<int32_t> {};

}  // namespace

TEST_F(Serial, EveryIndexGivesItsByteWithOneRequestEach) {
  ASSERT_EQ(lib.OpenVorixDevice(0x3322), 1);
  const int32_t handle = openHandle();
  uvclq73::sim::clearCalls();
  for (int32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read(i), record.bytes[16 + i]);
    expectOneRequest(handle);
  }
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_P(SerialIndex, OutOfRangeGivesFAfterTheRequest) {
  ASSERT_EQ(lib.OpenVorixDevice(0x3322), 1);
  const int32_t handle = openHandle();
  uvclq73::sim::clearCalls();
  EXPECT_EQ(read(GetParam()), kUnreadable);
  expectOneRequest(handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialIndex,
                         ::testing::Values(16, 17, 32, -1, -16, INT_MIN, INT_MAX));

TEST_F(Serial, RefusedRequestGivesFWithoutABox) {
  ASSERT_NO_FATAL_FAILURE(open());
  uvclq73::sim::refuse(kDeviceId, ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(read(0), kUnreadable);
  EXPECT_EQ(uvclq73::sim::ioctls(kDeviceId).size(), 1u);
  EXPECT_THAT(boxes.take(), IsEmpty());
  // Only that one was refused.
  EXPECT_EQ(read(0), record.bytes[16]);
}

TEST_F(Serial, NothingLoadedGivesFWithoutARequest) {
  EXPECT_EQ(read(0), kUnreadable);
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(Serial, AfterCloseGivesFWithoutARequest) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(lib.CloseDevice(), 1);
  uvclq73::sim::clearCalls();
  EXPECT_EQ(read(0), kUnreadable);
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// A failed re-open drops the handle but keeps the interface loaded: the
// request still goes out, with -1, and the camera refuses it.
TEST_F(Serial, LostHandleIsSentAndRefused) {
  ASSERT_NO_FATAL_FAILURE(open());
  uvclq73::sim::failNextOpens(3);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ::testing::ElementsAre(kThreeFailures));
  uvclq73::sim::clearCalls();
  EXPECT_EQ(read(0), kUnreadable);
  std::vector<uvclq73::sim::Call> calls = uvclq73::sim::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, kDeviceId);
  EXPECT_EQ(calls[0].handle, -1);
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// A reply shorter than the record must not leave the previous call's serial
// in the bytes it did not write.
class ShortReply : public Serial, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ShortReply, UnwrittenBytesAreZero) {
  const uint32_t replyBytes = GetParam();
  ASSERT_NO_FATAL_FAILURE(open());
  for (int32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const uint32_t at = 16 + static_cast<uint32_t>(i);
    // Back to back, so that an uncleared buffer would still hold the serial.
    uvclq73::sim::shortReply(0, 0);
    const uint8_t full = read(i);
    uvclq73::sim::shortReply(kDeviceId, replyBytes);
    const uint8_t cut = read(i);
    ASSERT_EQ(full, record.bytes[at]);
    EXPECT_EQ(cut, at < replyBytes ? record.bytes[at] : 0);
  }
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Serial, ShortReply, ::testing::Values(0u, 10u, 20u, 31u));

namespace {
constexpr wchar_t kNoIoctl[] = L"no-ioctl";
}
using NoIoctlSerial = VariantTest<kNoIoctl>;

TEST_F(NoIoctlSerial, GivesFWithoutABox) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(static_cast<uint8_t>(lib.ReadHardWareSN(0)), kUnreadable);
  EXPECT_THAT(boxes.take(), IsEmpty());
}
