// Open by model selector: which camera each selector asks for and which
// device ID records it accepts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "expected.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The default camera's record with its first four bytes replaced.
void setRecordCode(const uint8_t (&code)[4]) {
  uint8_t record[32];
  std::memcpy(record, uvclq73::sim::state().deviceId, sizeof(record));
  std::memcpy(record, code, sizeof(code));
  uvclq73::sim::setDeviceIdRecord(record);
}

// The model table as a host sees it, written out here as the reference the
// library's table is checked against: selector, the product it opens and the
// code the camera's record must begin with.
struct ModelRow {
  uint32_t selector;
  uint32_t product;
  const char *code;
};

void PrintTo(const ModelRow &r, std::ostream *os) {
  *os << std::hex << "selector 0x" << r.selector << " product 0x" << r.product << " code "
      << r.code;
}

const ModelRow kModelRows[] = {
    {0xA998, 0x3002, "LQ10"}, {0x6688, 0xA0EC, "LQ20"}, {0x8866, 0xA003, "LQ30"},
    {0x3322, 0xA002, "LQ40"}, {0x2233, 0xA007, "LQ20"}, {0x8899, 0x3004, "LQ50"},
    {0x8003, 0x3008, "LQ60"}, {0x9988, 0x3005, "LQ10"}, {0x0101, 0xA00C, "LQ71"},
    {0x0202, 0xA00C, "LQ72"}, {0x0303, 0xA00C, "LQ73"}, {0x0404, 0xA00C, "LQ74"},
    {0x0505, 0xA00C, "LQ75"},
};

// A selector outside the table: product 0 and the default code.
const ModelRow kUnknownRow[] = {{0x0102, 0x0000, "LQ000"}};

std::string selectorName(const ::testing::TestParamInfo<ModelRow> &i) {
  char name[16];
  std::snprintf(name, sizeof(name), "x%04X", i.param.selector);
  return std::string(name);
}

class Model : public LibraryTest, public ::testing::WithParamInterface<ModelRow> {};

}  // namespace

TEST_P(Model, OpensItsProductAndAcceptsItsCode) {
  const ModelRow c = GetParam();
  uvclq73::sim::setModelCode(c.code);
  uvclq73::sim::setIdentity(0x04F2, c.product);
  EXPECT_EQ(lib.OpenVorixDevice(c.selector), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());

  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].arg0, 0x04F2u);
  EXPECT_EQ(opens[0].arg1, c.product);
  EXPECT_EQ(opens[0].arg2, 0u);
  // The record is read from the camera just opened.
  std::vector<uvclq73::sim::Call> reads = uvclq73::sim::ioctls(kDeviceId);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].handle, opens[0].result);
  EXPECT_EQ(reads[0].result, 1);
  EXPECT_THAT(uvclq73::sim::calls(kCamSimCallClose), IsEmpty());
  EXPECT_EQ(lib.CloseDevice(), 1) << "an accepted camera stays open";
}

INSTANTIATE_TEST_SUITE_P(Selectors, Model, ::testing::ValuesIn(kModelRows), selectorName);

// Outside the table: product 0 and the default code, of which only the first
// four characters count. 0x00010101 and 0xFFFF6688 catch a selector cut to 16
// bits.
class UnknownSelector : public LibraryTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UnknownSelector, OpensProductZeroAndExpectsTheDefaultCode) {
  const uint32_t selector = GetParam();
  uvclq73::sim::setIdentity(0x04F2, 0);
  // The default camera's record is a table model's, not the default one's.
  EXPECT_EQ(lib.OpenVorixDevice(selector), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));

  const std::string code = LQ73_CODE_DEFAULT;
  ASSERT_EQ(code.size(), 5u);
  // Byte 4 differs from the code's fifth character and must not count.
  uint8_t record[32] = {};
  std::memcpy(record, code.data(), 4);
  record[4] = static_cast<uint8_t>(code[4] + 1);
  uvclq73::sim::setDeviceIdRecord(record);
  EXPECT_EQ(lib.OpenVorixDevice(selector), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());

  std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 2u);
  for (const uvclq73::sim::Call &open : opens) {
    EXPECT_EQ(open.arg0, 0x04F2u);
    EXPECT_EQ(open.arg1, 0u);
    EXPECT_EQ(open.arg2, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, UnknownSelector,
                         ::testing::Values(0x0102u, 0u, 0xFFFFFFFFu, 0x00010101u, 0xFFFF6688u),
                         [](const ::testing::TestParamInfo<uint32_t> &i) {
                           char name[16];
                           std::snprintf(name, sizeof(name), "x%08X", i.param);
                           return std::string(name);
                         });

// Every selector against a camera at its product with the record of every
// model, the default one included: it takes the camera whose code it expects
// and closes any other. So 0x2233
// takes exactly what 0x6688 takes, and the five selectors of product 0xA00C
// differ in the code they accept and in nothing else.
namespace {

// A camera's record holds four code bytes: the default model's camera has
// the first four characters of the default code.
const char *const kCameraCodes[] = {LQ73_CODE_1, LQ73_CODE_2,  LQ73_CODE_3,  LQ73_CODE_4,
                                    LQ73_CODE_5, LQ73_CODE_6,  LQ73_CODE_7,  LQ73_CODE_8,
                                    LQ73_CODE_9, LQ73_CODE_10, LQ73_CODE_11, LQ73_CODE_DEFAULT};

class SelectorMatrix : public LibraryTest, public ::testing::WithParamInterface<ModelRow> {};

}  // namespace

TEST_P(SelectorMatrix, TakesOnlyCamerasOfItsCode) {
  const ModelRow row = GetParam();
  uvclq73::sim::setIdentity(0x04F2, row.product);  // records of every model behind it
  int accepted = 0;
  for (const char *camera : kCameraCodes) {
    SCOPED_TRACE(std::string("camera ") + camera);
    uvclq73::sim::setModelCode(camera);
    uvclq73::sim::clearCalls();
    const bool same = std::strncmp(camera, row.code, 4) == 0;
    EXPECT_EQ(lib.OpenVorixDevice(row.selector), same ? 1 : 0);
    std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].arg0, 0x04F2u);
    EXPECT_EQ(opens[0].arg1, row.product);
    if (same) {
      ++accepted;
      EXPECT_THAT(boxes.take(), IsEmpty());
      EXPECT_EQ(lib.CloseDevice(), 1);
    } else {
      EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));
      EXPECT_EQ(uvclq73::sim::calls(kCamSimCallClose).size(), 1u);
      EXPECT_FALSE(uvclq73::sim::interfaceLoaded());
    }
  }
  EXPECT_EQ(accepted, 1) << "exactly one model per selector";
}

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorMatrix, ::testing::ValuesIn(kModelRows), selectorName);
INSTANTIATE_TEST_SUITE_P(Unknown, SelectorMatrix, ::testing::ValuesIn(kUnknownRow), selectorName);

// One record byte of the four changed. Every code character is ASCII: a byte
// with the high bit set must never match, whether compared sign-extended or
// with the high bit masked off; case counts too.
struct ByteCase {
  std::string name;
  int position;
  uint8_t (*change)(uint8_t);
};

class CodeByte : public LibraryTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(CodeByte, ChangedByteIsRejected) {
  const ByteCase c = GetParam();
  uint8_t code[4];
  std::copy_n(LQ73_CODE_4, 4, code);  // the four characters, no terminator
  code[c.position] = c.change(code[c.position]);
  setRecordCode(code);
  EXPECT_EQ(lib.OpenVorixDevice(0x3322), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));
}

namespace {
std::vector<ByteCase> byteCases() {
  struct Change {
    const char *name;
    uint8_t (*change)(uint8_t);
  };
  const Change changes[] = {
      {"HighBitSet", [](uint8_t b) -> uint8_t { return b | 0x80; }},
      {"C4", [](uint8_t) -> uint8_t { return 0xC4; }},
      {"FF", [](uint8_t) -> uint8_t { return 0xFF; }},
      {"Zero", [](uint8_t) -> uint8_t { return 0x00; }},
      {"OtherCase", [](uint8_t b) -> uint8_t { return b ^ 0x20; }},
      {"Next", [](uint8_t b) -> uint8_t { return b + 1; }},
  };
  std::vector<ByteCase> cases;
  for (int p = 0; p < 4; ++p)
    for (const Change &k : changes)
      cases.push_back({std::string(k.name) + "At" + std::to_string(p), p, k.change});
  return cases;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Record, CodeByte, ::testing::ValuesIn(byteCases()),
                         [](const ::testing::TestParamInfo<ByteCase> &i) { return i.param.name; });

class Record : public LibraryTest {};

TEST_F(Record, OnlyTheFirstFourBytesCount) {
  uint8_t record[32];
  std::memset(record, 0xC4, sizeof(record));
  std::copy_n(LQ73_CODE_4, 4, record);  // the four characters, no terminator
  uvclq73::sim::setDeviceIdRecord(record);
  EXPECT_EQ(lib.OpenVorixDevice(0x3322), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// A reply too short to carry the code must not be matched against what an
// earlier open read.
TEST_F(Record, ShortReplyDoesNotReuseAnEarlierRecord) {
  // Back to back, so that a buffer left uncleared would still hold the code.
  const int32_t first = lib.OpenVorixDevice(0x3322);
  uvclq73::sim::shortReply(kDeviceId, 2);
  const int32_t second = lib.OpenVorixDevice(0x3322);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));
}

// The codes are the header's product data: the checks above rely on their
// being distinct, and on the default's first four being none of them.
TEST(ModelCodes, AreDistinctAndShaped) {
  const std::string codes[] = {LQ73_CODE_1, LQ73_CODE_2,  LQ73_CODE_3, LQ73_CODE_4,
                               LQ73_CODE_5, LQ73_CODE_6,  LQ73_CODE_7, LQ73_CODE_8,
                               LQ73_CODE_9, LQ73_CODE_10, LQ73_CODE_11};
  auto shaped = [](const std::string &code, size_t digits) {
    if (code.size() != 2 + digits) return false;
    for (size_t i = 0; i < code.size(); ++i) {
      const char c = code[i];
      if (i < 2 ? !(c >= 'A' && c <= 'Z') : !(c >= '0' && c <= '9')) return false;
    }
    return true;
  };
  const std::string fallback = LQ73_CODE_DEFAULT;
  EXPECT_TRUE(shaped(fallback, 3)) << fallback;
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_TRUE(shaped(codes[i], 2)) << codes[i];
    EXPECT_NE(codes[i], fallback.substr(0, 4));
    for (size_t j = i + 1; j < 11; ++j) EXPECT_NE(codes[i], codes[j]);
  }
}
