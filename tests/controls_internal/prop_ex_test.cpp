// The library's inner reads and state, linked into this program: the
// poller's combined property-page read and the last LED level.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "UvcLq73.h"
#include "box_observer.h"
#include "camsim_control.h"
#include "common/library_state.h"
#include "controls/property_page.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Library state lives in this program and outlives a test, so each test
// opens its own camera and closes it again.
class Internal : public ::testing::Test {
 protected:
  void SetUp() override {
    uvclq73::sim::reset();
    ASSERT_EQ(uvclq73::lib::gLibrary.hDevice.load(), uvclq73::lib::kNoDevice)
        << "camera left open by an earlier test";
    ASSERT_EQ(Lq73_OpenDevice(0x04F2A002), 1);
    handle = uvclq73::sim::calls(kCamSimCallOpen).at(0).result;
    uvclq73::sim::clearCalls();
  }
  void TearDown() override {
    Lq73_CloseDevice();
    for (const std::wstring &text : boxes.take())
      ADD_FAILURE() << "box not asserted by the test: \"" << std::string(text.begin(), text.end())
                    << "\"";
  }
  int32_t handle = -1;
  BoxObserver boxes;
};

struct Locations {
  int32_t zoom = -1, af = -1, led = -1;
  uint8_t flags = 0xEE;
};

class PageValues : public Internal, public ::testing::WithParamInterface<uvclq73::sim::Page> {};

}  // namespace

TEST_F(Internal, AllLocationsAbsentStillAsks) {
  EXPECT_EQ(uvclq73::lib::GetPropEx(nullptr, nullptr, nullptr, nullptr), 1);
  std::vector<uvclq73::sim::Call> sent = uvclq73::sim::calls();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x1005u);
  EXPECT_EQ(sent[0].handle, handle);
  EXPECT_EQ(sent[0].inSize, 0u);
  EXPECT_EQ(sent[0].inNull, 1u);
  EXPECT_EQ(sent[0].outSize, 20u);
  EXPECT_EQ(sent[0].outNull, 0u);
  EXPECT_EQ(sent[0].countNull, 0u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_P(PageValues, PassThroughWithoutRangeCheck) {
  const uvclq73::sim::Page p = GetParam();
  uvclq73::sim::setPage(p);
  Locations got;
  EXPECT_EQ(uvclq73::lib::GetPropEx(&got.zoom, &got.af, &got.led, &got.flags), 1);
  EXPECT_EQ(got.zoom, p.zoom);
  EXPECT_EQ(got.af, p.af);
  EXPECT_EQ(got.led, p.led);
  EXPECT_EQ(got.flags, p.flags);
}

INSTANTIATE_TEST_SUITE_P(Controls, PageValues,
                         ::testing::Values(uvclq73::sim::Page{300, 65535, 7, 0x77, 0x05},
                                           uvclq73::sim::Page{65535, 300, 6, 0, 0x01},
                                           uvclq73::sim::Page{256, 0x8001, 0xFF, 1, 0xFF},
                                           uvclq73::sim::Page{0, 0, 0, 0xFF, 0x00}));

TEST_F(Internal, FillsEachGivenLocationAlone) {
  uvclq73::sim::setPage({300, 65535, 5, 1, 0x04});
  const Locations untouched;
  for (unsigned mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE("mask " + std::to_string(mask));
    Locations got;
    EXPECT_EQ(
        uvclq73::lib::GetPropEx(mask & 1 ? &got.zoom : nullptr, mask & 2 ? &got.af : nullptr,
                                mask & 4 ? &got.led : nullptr, mask & 8 ? &got.flags : nullptr),
        1);
    EXPECT_EQ(got.zoom, mask & 1 ? 300 : untouched.zoom);
    EXPECT_EQ(got.af, mask & 2 ? 65535 : untouched.af);
    EXPECT_EQ(got.led, mask & 4 ? 5 : untouched.led);
    EXPECT_EQ(got.flags, mask & 8 ? 0x04 : untouched.flags);
  }
  EXPECT_EQ(uvclq73::sim::ioctls(0x1005).size(), 16u);
}

TEST_F(Internal, NoCameraIsSilent) {
  ASSERT_EQ(Lq73_CloseDevice(), 1);
  uvclq73::sim::clearCalls();
  Locations got;
  EXPECT_EQ(uvclq73::lib::GetPropEx(&got.zoom, &got.af, &got.led, &got.flags), 0);
  EXPECT_EQ(got.zoom, -1);
  EXPECT_EQ(got.flags, 0xEE);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

TEST_F(Internal, RefusedShowsItsBoxAndWritesNothing) {
  uvclq73::sim::refuse(0x1005, 31, 1);
  Locations got;
  EXPECT_EQ(uvclq73::lib::GetPropEx(&got.zoom, &got.af, &got.led, &got.flags), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"NG: GetPropEx"));
  EXPECT_EQ(got.zoom, -1);
  EXPECT_EQ(got.af, -1);
  EXPECT_EQ(got.led, -1);
  EXPECT_EQ(got.flags, 0xEE);
}

// ---- Last LED level: what keeps the poller from echoing the host --------

// Noted as the camera's one-byte LED field will report it.
TEST_F(Internal, AcceptedLedLevelBecomesTheLastOne) {
  struct Case {
    int32_t level, noted;
  };
  static constexpr Case kCases[] = {{3, 3},   {0, 0},   {7, 7},       {-1, 255},
                                    {256, 0}, {259, 3}, {INT_MIN, 0}, {INT_MAX, 255}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.level);
    uvclq73::lib::gLibrary.iLastLedValue.store(-99);
    EXPECT_EQ(Lq73_SetLEDValue(c.level), 1);
    EXPECT_EQ(uvclq73::lib::gLibrary.iLastLedValue.load(), c.noted);
  }
}

TEST_F(Internal, FailedLedLevelLeavesTheLastOne) {
  uvclq73::lib::gLibrary.iLastLedValue.store(4);
  uvclq73::sim::refuse(0xA002, 31, 1);
  EXPECT_EQ(Lq73_SetLEDValue(6), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"NG: SetLEDValue"));
  EXPECT_EQ(uvclq73::lib::gLibrary.iLastLedValue.load(), 4);

  ASSERT_EQ(Lq73_CloseDevice(), 1);
  EXPECT_EQ(Lq73_SetLEDValue(6), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(uvclq73::lib::gLibrary.iLastLedValue.load(), 4);
}
