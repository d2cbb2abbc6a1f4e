// What every feature operation sends, and how each one fails: refused by the
// camera, no request entry point, no open camera.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "expected.h"
#include "operations.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::string opName(const ::testing::TestParamInfo<Op> &i) { return i.param.name; }

class Request : public LibraryTest, public ::testing::WithParamInterface<Op> {};

}  // namespace

TEST_P(Request, SendsItsCodeAndBuffersToTheOpenHandle) {
  const Op &op = GetParam();
  const int32_t handle = openCamera(lib);
  ASSERT_NE(handle, -1);

  EXPECT_EQ(op.call(lib), op.success);

  std::vector<uvclq73::sim::Call> sent = uvclq73::sim::calls();
  ASSERT_EQ(sent.size(), 1u) << "one request, nothing else";
  const uvclq73::sim::Call &c = sent[0];
  EXPECT_EQ(c.entry, uint32_t(kCamSimCallIoctl));
  EXPECT_EQ(c.handle, handle);
  EXPECT_EQ(c.code, op.code);
  EXPECT_EQ(c.inSize, op.inSize);
  EXPECT_EQ(c.outSize, op.outSize);
  // An absent buffer goes as null; the count location is always there.
  EXPECT_EQ(c.inNull, op.inSize == 0 ? 1u : 0u);
  EXPECT_EQ(c.outNull, op.outSize == 0 ? 1u : 0u);
  EXPECT_EQ(c.countNull, 0u);
  EXPECT_EQ(std::memcmp(c.in, op.in, op.inSize), 0) << "input bytes";
  EXPECT_EQ(c.result, 1) << "the camera accepted it";
  EXPECT_TRUE(onCallingThread(c.threadId));
  EXPECT_THAT(boxes.take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Controls, Request, ::testing::ValuesIn(kOps), opName);

// ---- Refused by the camera -------------------------------------------------

namespace {

class Refused : public LibraryTest,
                public ::testing::WithParamInterface<std::tuple<Op, uint32_t>> {};

std::string refusedName(const ::testing::TestParamInfo<std::tuple<Op, uint32_t>> &i) {
  return std::string(std::get<0>(i.param).name) + "_" + std::to_string(std::get<1>(i.param));
}

}  // namespace

TEST_P(Refused, ShowsItsBoxAndFails) {
  const Op &op = std::get<0>(GetParam());
  const uint32_t lastError = std::get<1>(GetParam());
  ASSERT_NE(openCamera(lib), -1);
  uvclq73::sim::refuse(op.code, lastError, 1);
  // A stale code on the thread must not be what the box shows.
  SetLastError(ERROR_ACCESS_DENIED);

  EXPECT_EQ(op.call(lib), 0);

  std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, refusedText(op, lastError));
  EXPECT_EQ(shown[0].threadId, GetCurrentThreadId()) << "on the calling thread";
  std::vector<uvclq73::sim::Call> sent = uvclq73::sim::calls();
  ASSERT_EQ(sent.size(), 1u) << "no second try";
  EXPECT_EQ(sent[0].code, op.code);
  EXPECT_EQ(sent[0].result, 0);
}

INSTANTIATE_TEST_SUITE_P(Controls, Refused,
                         ::testing::Combine(::testing::ValuesIn(kOps),
                                            // 0xFFFFFFFF: the code is printed signed.
                                            ::testing::Values(31u, 1167u, 0u, 0xFFFFFFFFu)),
                         refusedName);

// ---- No Cam_DeviceIOCtrl in the interface library -------------------------

namespace {

constexpr wchar_t kNoIoctl[] = L"no-ioctl";

class NoIoctl : public VariantTest<kNoIoctl>, public ::testing::WithParamInterface<Op> {};

}  // namespace

TEST_P(NoIoctl, ShowsTheAccessBoxWithoutARequest) {
  const Op &op = GetParam();
  ASSERT_NE(openCamera(lib), -1);

  EXPECT_EQ(op.call(lib), 0);

  EXPECT_THAT(boxes.take(), ElementsAre(op.access));
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Controls, NoIoctl, ::testing::ValuesIn(kOps), opName);

// ---- No open camera --------------------------------------------------------

namespace {

// Ways to be without a camera. After a failed open the interface library
// stays loaded, so only the device check stands between the call and a
// request on handle -1.
enum class NoCamera { NeverOpened, ClosedAgain, OpenFailed };

class WithoutCamera : public LibraryTest,
                      public ::testing::WithParamInterface<std::tuple<Op, NoCamera>> {
 protected:
  void enter(NoCamera how) {
    switch (how) {
      case NoCamera::NeverOpened:
        break;
      case NoCamera::ClosedAgain:
        ASSERT_NE(openCamera(lib), -1);
        ASSERT_EQ(lib.CloseDevice(), 1);
        break;
      case NoCamera::OpenFailed:
        uvclq73::sim::failNextOpens(3);
        ASSERT_EQ(lib.OpenDevice(kUsbId), 0);
        ASSERT_THAT(boxes.take(), ElementsAre(kThreeFailures));
        ASSERT_TRUE(uvclq73::sim::interfaceLoaded());
        break;
    }
    uvclq73::sim::clearCalls();
  }
};

std::string withoutName(const ::testing::TestParamInfo<std::tuple<Op, NoCamera>> &i) {
  static const char *const kHow[] = {"NeverOpened", "ClosedAgain", "OpenFailed"};
  return std::string(std::get<0>(i.param).name) + "_" +
         kHow[static_cast<int>(std::get<1>(i.param))];
}

}  // namespace

TEST_P(WithoutCamera, FailsWithoutARequest) {
  const Op &op = std::get<0>(GetParam());
  enter(std::get<1>(GetParam()));

  EXPECT_EQ(op.call(lib), 0);

  if (op.boxWithoutCamera)
    EXPECT_THAT(boxes.take(), ElementsAre(kInvalidHandle));
  else
    EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_THAT(uvclq73::sim::calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Controls, WithoutCamera,
                         ::testing::Combine(::testing::ValuesIn(kOps),
                                            ::testing::Values(NoCamera::NeverOpened,
                                                              NoCamera::ClosedAgain,
                                                              NoCamera::OpenFailed)),
                         withoutName);
