// The diagnostics' fixed buffers, linked into this program: a message longer
// than a box or a log record holds is cut, never written past its buffer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "box_observer.h"
#include "diag/diagnostics.h"
#include "diag/text_format.h"
#include "run_log.h"
#include "test_paths.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::SizeIs;

namespace {

// A record holds 259 units: the 30-unit head ("yyyy年mm月dd日 hh:mm:ss\r\n〓〓〓〓"),
// the message and the closing "\r\n\r\n".
constexpr size_t kRecordMessageRoom = 259 - 26 - 4;

// Text whose every position is recognisable, so a cut shows where it fell.
std::wstring numbered(size_t units) {
  std::wstring text;
  for (size_t i = 0; text.size() < units; ++i) text += static_cast<wchar_t>(L'A' + i % 26);
  return text;
}

class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir(L"lq73diag");
    ASSERT_LT(dir.size(), size_t{uvclq73::lib::kPathUnits});
    wcscpy(uvclq73::lib::szLogDir, dir.c_str());
  }
  void TearDown() override {
    uvclq73::lib::szLogDir[0] = L'\0';
    removeTree(dir);
  }
  std::wstring dir;
};

struct LengthCase {
  const char *name;
  size_t units;
};

class RecordLength : public LogDir, public ::testing::WithParamInterface<LengthCase> {};

}  // namespace

TEST_P(RecordLength, MessageIsCutToTheRecordAndTheRecordStaysWhole) {
  const std::wstring message = numbered(GetParam().units);
  uvclq73::lib::WriteRunLog(L"%ls", message.c_str());
  uvclq73::lib::WriteRunLog(L"next");

  RunLog log(dir);
  ASSERT_TRUE(log.hasBom());
  // Both records parse, so the first one still ends with its empty line.
  EXPECT_THAT(log.messages(),
              ElementsAre(message.substr(0, kRecordMessageRoom), std::wstring(L"next")));
  const size_t firstRecordBytes = 2 * (26 + std::min(message.size(), kRecordMessageRoom) + 4);
  EXPECT_EQ(log.size(), 2 + firstRecordBytes + 2 * (26 + 4 + 4));
}

INSTANTIATE_TEST_SUITE_P(Boundary, RecordLength,
                         ::testing::Values(LengthCase{"Fits", kRecordMessageRoom},
                                           LengthCase{"OneOver", kRecordMessageRoom + 1},
                                           LengthCase{"PastTheMessageBuffer", 5000}),
                         [](const ::testing::TestParamInfo<LengthCase> &i) {
                           return std::string(i.param.name);
                         });

TEST(BoxText, LongMessageIsCutToTheBoxBuffer) {
  BoxObserver boxes;
  const std::wstring message = numbered(3000);
  uvclq73::lib::ShowErrorBox(L"%ls, CODE=%d", message.c_str(), 5);
  std::vector<Box> shown = boxes.takeBoxes();
  ASSERT_THAT(shown, SizeIs(1));
  EXPECT_TRUE(shown[0].wellFormed());
  EXPECT_EQ(shown[0].text, message.substr(0, uvclq73::lib::kMessageUnits - 1));
}

namespace {

void formatInto(wchar_t *buf, size_t count, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  uvclq73::lib::formatTextV(buf, count, format, args);
  va_end(args);
}

struct FormatCase {
  const char *name;
  size_t textUnits;  // length of the formatted text, for a buffer of 8 units
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c) { return os << c.name; }

class BoundedFormat : public ::testing::TestWithParam<FormatCase> {};

}  // namespace

// The formatter on a buffer full of non-zero units, with a guard unit past
// it: the text is cut to the buffer less one and always terminated inside
// it, whatever the runtime leaves unterminated when it cuts.
TEST_P(BoundedFormat, CutTextIsTerminatedInsideTheBuffer) {
  constexpr size_t kCount = 8;
  const std::wstring text = numbered(GetParam().textUnits);
  wchar_t buf[kCount + 1];
  wmemset(buf, L'#', kCount + 1);
  formatInto(buf, kCount, L"%ls", text.c_str());
  EXPECT_EQ(buf[kCount], L'#') << "written past the buffer";
  const size_t kept = std::min(text.size(), kCount - 1);
  EXPECT_EQ(std::wstring(buf, kept), text.substr(0, kept));
  EXPECT_EQ(buf[kept], L'\0') << "not terminated after " << kept << " units";
}

INSTANTIATE_TEST_SUITE_P(Boundary, BoundedFormat,
                         ::testing::Values(FormatCase{"Short", 3}, FormatCase{"FitsExactly", 7},
                                           FormatCase{"OneOver", 8}, FormatCase{"FarOver", 3000}),
                         [](const ::testing::TestParamInfo<FormatCase> &i) {
                           return std::string(i.param.name);
                         });
