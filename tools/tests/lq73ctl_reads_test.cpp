// lq73ctl end to end: reads of one value, numbers written either way, JSON
// from every command that prints, and --version.
#include <gtest/gtest.h>

#include <regex>

#include "ctl_runner.h"
#include "json_value.h"

using namespace uvclq73::test::ctl;

namespace {

// The requests that change the camera.
constexpr uint32_t kWrites[] = {0xA002, 0xA004, 0xC006, 0xC00C, 0xD001, 0xD002, 0xE014, 0xE026};

// The camera's values all differ (5, 777, 45, 7), so a command that printed another one's reading
// would be noticed.
TEST(Lq73ctlReads, EachValueReadsAloneInTextAndJson) {
  struct Case {
    std::vector<std::string> args;
    const char *text;
    const char *json;
  };
  const Case cases[] = {
      {{"led"}, "led 5", R"({"led":5,"ledValid":true})"},
      {{"exposure"}, "exposure 777 auto", R"({"exposure":777,"exposureMode":"auto"})"},
      {{"standby-time"}, "standby-time 45", R"({"standbyTime":45})"},
      {{"serial"}, "serial ABCDEFGHIJKLMNOP", R"({"serial":"ABCDEFGHIJKLMNOP"})"},
      {{"user-active"}, "user-active 7", R"({"userActive":7})"},
  };
  for (const Case &c : cases) {
    for (bool json : {false, true}) {
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      SCOPED_TRACE(args[0] + (json ? " --json" : ""));
      CtlRun r = runCtl(args, distinctCamera);
      ASSERT_EQ(r.exitCode, 0u) << describe(r);
      // Compares the whole output, so an extra line fails as much as a wrong value.
      EXPECT_EQ(r.outLines(), std::vector<std::string>{json ? c.json : c.text}) << describe(r);
      EXPECT_TRUE(r.boxes.empty()) << describe(r);
      for (uint32_t code : kWrites) EXPECT_TRUE(r.ioctls(code).empty()) << std::hex << code;
      EXPECT_TRUE(r.closedAtEnd()) << describe(r);
    }
  }
}

// A read the camera refuses: its box, exit 1, and no made-up value (the
// library returns 0 for a failed standby time, which is also a time).
TEST(Lq73ctlReads, AFailedReadPrintsNoValue) {
  // The code in refused is the request the camera turns down. 0x1005 appears for both led and
  // user-active: the same refusal must raise the box of the value that was asked for.
  struct Case {
    std::vector<std::string> args;
    uint32_t refused;
    const char *box;
    const char *line;
  };
  const Case cases[] = {
      {{"standby-time"}, 0xA003, "NG: GetStandbyTime", "standby-time unreadable"},
      {{"standby-time", "--json"}, 0xA003, "NG: GetStandbyTime", R"({"standbyTime":null})"},
      {{"led", "--json"}, 0x1005, "NG: GetLEDValue", R"({"led":null,"ledValid":false})"},
      {{"user-active"},
       0x1005,
       "NG: DshowPropertyPage.m_u8UserActiveFlag",
       "user-active unreadable"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The camera keeps its default values here, since none of them may reach the output.
    CtlRun r = runCtl(c.args, [&](CamSimState &s) { s.refuseCode = c.refused; });
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, 1u) << describe(r);
    EXPECT_EQ(r.boxes, std::vector<std::string>{c.box}) << describe(r);
    EXPECT_EQ(r.outLines(), std::vector<std::string>{c.line}) << describe(r);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

// Decimal or hex after 0x, for every number of the command line.
TEST(Lq73ctlReads, NumbersAreDecimalOrHexEverywhere) {
  struct Case {
    std::vector<std::string> args;
    uint32_t code;
    const char *in;
  };
  // Numbers go out low byte first: 0x12C is 300 and gives 2C 01, 0x11170 is 70000 and gives 70 11
  // 01 00. The setting's byte is not its number: 1 is sent as 03. A plus sign and an upper-case 0X
  // are accepted as well.
  const Case cases[] = {
      {{"led", "0x4"}, 0xA002, "04000000"},
      {{"led", "+4"}, 0xA002, "04000000"},
      {{"exposure", "0x12C", "auto"}, 0xE026, "2C01000000000000"},
      {{"standby-time", "0x11170"}, 0xA004, "70110100"},
      {{"setting", "0X1"}, 0xE014, "03"},
      {{"--model", "13090", "led", "4"}, 0xA002, "04000000"},  // 0x3322 in decimal
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    CtlRun r = runCtl(c.args);
    ASSERT_EQ(r.exitCode, 0u) << describe(r);
    const std::vector<CamSimCall> sent = r.ioctls(c.code);
    // Exactly one request, so a value sent twice fails too, and sent[0] exists for the next check.
    ASSERT_EQ(sent.size(), 1u) << describe(r);
    EXPECT_EQ(inBytes(sent[0]), c.in);
  }
}

// The option is tried both before and after the command, and a refused request still prints its
// object, with ok false and exit status 1.
TEST(Lq73ctlReads, EveryCommandThatPrintsCanPrintJson) {
  struct Case {
    std::vector<std::string> args;
    Script script;
    DWORD exitCode;
    std::vector<std::string> lines;  // empty: only checked to be JSON
  };
  const Case cases[] = {
      {{"--json", "led", "4"}, nullptr, 0, {R"({"operation":"led 4","ok":true})"}},
      {{"--json", "af"}, nullptr, 0, {R"({"operation":"af","ok":true})"}},
      {{"--json", "sensor", "standby"},
       nullptr,
       0,
       {R"({"operation":"sensor standby","ok":true})"}},
      {{"--json", "led", "2"},
       [](CamSimState &s) { s.refuseCode = 0xA002; },
       1,
       {R"({"operation":"led 2","ok":false})"}},
      {{"models", "--json"}, nullptr, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    CtlRun r = runCtl(c.args, c.script);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    const std::vector<std::string> lines = r.outLines();
    // Without this, a command that printed nothing would pass the loop below unchecked, and the
    // models case has no expected lines to catch it.
    ASSERT_FALSE(lines.empty()) << describe(r);
    for (const std::string &line : lines) {
      Json value;
      EXPECT_TRUE(parseJson(line, value)) << line;
      EXPECT_EQ(value.kind, Json::kObject) << line;
    }
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines) << describe(r);
    }
  }
}

// A failure that no other output carries: its reason on stderr as without
// --json, and one object on stdout with the same reason and the boxes the
// library raised; the exit status is that of the failure.
TEST(Lq73ctlReads, AFailureIsOneJsonObjectToo) {
  // The escapes are the UTF-8 bytes of a full-width comma. The last one ends at the "o" of "open",
  // which is not a hex digit, so the literal needs no split there.
  const std::string noCamera = "three failures \xEF\xBC\x8Copen device failed!";
  struct Case {
    std::vector<std::string> args;
    DWORD exitCode;
    std::string error;
    std::vector<std::string> boxes;
  };
  // Exit status 1 is for a camera that does not open, 2 for a command line that is refused, which
  // raises no box. The USB id is given as 00ab and reported as 00AB. In the last case the bad
  // option stands before --json, and the answer is JSON all the same.
  const Case cases[] = {
      {{"--json", "--usb", "1234:00ab", "info"},
       1,
       "cannot open the camera: USB 1234:00AB",
       {noCamera}},
      {{"--usb", "1234:00ab", "led", "3", "--json"},
       1,
       "cannot open the camera: USB 1234:00AB",
       {noCamera}},
      {{"--json", "--usb", "1234:00ab", "watch", "--seconds", "1"},
       1,
       "cannot open the camera: USB 1234:00AB",
       {noCamera}},
      {{"--json", "led", "7"}, 2, "LED level 7 is out of range (0..6)", {}},
      {{"--verbose", "--json", "info"}, 2, "unknown option '--verbose'", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    CtlRun r = runCtl(c.args);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    EXPECT_NE(r.err.find("lq73ctl: " + c.error), std::string::npos) << describe(r);
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 1u) << describe(r);
    Json value;
    ASSERT_TRUE(parseJson(lines[0], value)) << lines[0];
    ASSERT_EQ(value.kind, Json::kObject) << lines[0];
    // Just the two fields error and boxes, so a result such as "led" cannot slip in beside the
    // failure.
    ASSERT_EQ(value.fields.size(), 2u) << lines[0];
    EXPECT_EQ(value["error"].text, c.error) << lines[0];
    // Boxes must be an array even when none was raised; a missing field or null would otherwise
    // look like an empty list in the loop below.
    ASSERT_EQ(value["boxes"].kind, Json::kArray) << lines[0];
    std::vector<std::string> boxes;
    for (const Json &box : value["boxes"].items) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes) << lines[0];
  }
}

TEST(Lq73ctlReads, ModelsJsonIsOneModelALine) {
  CtlRun r = runCtl({"models", "--json"});
  ASSERT_EQ(r.exitCode, 0u) << describe(r);
  const std::vector<std::string> lines = r.outLines();
  bool sawDefault = false;
  for (const std::string &line : lines) {
    Json model;
    ASSERT_TRUE(parseJson(line, model)) << line;
    EXPECT_EQ(model["selector"].kind, Json::kNumber) << line;
    EXPECT_TRUE(std::regex_match(model["usb"].text, std::regex("04F2:[0-9A-F]{4}"))) << line;
    EXPECT_TRUE(std::regex_match(model["code"].text, std::regex("[A-Z]{2}[0-9]{2}"))) << line;
    // Compared as raw text, which also pins the order of the fields and the spacing. The selector
    // is a JSON number and so in decimal: 13090 is 0x3322.
    sawDefault |= line == R"({"selector":13090,"usb":"04F2:A002","code":"LQ40"})";
  }
  EXPECT_TRUE(sawDefault) << describe(r);
  // The list has to come without any camera being attached to.
  EXPECT_EQ(r.attaches, 0u);
}

// --version names the kit's version and that of the library it loaded,
// which is built from the same version; no camera is touched.
TEST(Lq73ctlReads, VersionNamesProgramAndLibrary) {
  CtlRun text = runCtl({"--version"});
  ASSERT_EQ(text.exitCode, 0u) << describe(text);
  const std::vector<std::string> lines = text.outLines();
  ASSERT_EQ(lines.size(), 2u) << describe(text);
  std::smatch tool, library;
  ASSERT_TRUE(std::regex_match(lines[0], tool, std::regex(R"(lq73ctl (\d+\.\d+\.\d+))")))
      << lines[0];
  // The library's version has four parts, of which the group takes the first three, the part that
  // must equal the program's. Case is ignored because the path may spell the file name
  // differently.
  ASSERT_TRUE(std::regex_match(
      lines[1], library,
      std::regex(R"(UvcLq73\.dll (\d+\.\d+\.\d+)\.\d+ \((.*UvcLq73\.dll)\))", std::regex::icase)))
      << lines[1];
  EXPECT_EQ(library[1].str(), tool[1].str());

  CtlRun json = runCtl({"--version", "--json"});
  ASSERT_EQ(json.exitCode, 0u) << describe(json);
  ASSERT_EQ(json.outLines().size(), 1u) << describe(json);
  Json value;
  ASSERT_TRUE(parseJson(json.outLines()[0], value)) << json.out;
  EXPECT_EQ(value["lq73ctl"].text, tool[1].str());
  // The search from position 0 is a test for a prefix. The added dot keeps 1.2.3 from matching a
  // library of version 1.2.30.
  EXPECT_EQ(value["library"].text.rfind(tool[1].str() + ".", 0), 0u) << json.out;
  for (const CtlRun *r : {&text, &json}) {
    EXPECT_EQ(r->attaches, 0u);
    EXPECT_TRUE(r->calls.empty());
  }
}

}  // namespace
