// lq73ctl end to end: the program as a user runs it, against a simulated
// camera scripted before the run and inspected after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "ctl_runner.h"
#include "test_paths.h"

using namespace uvclq73::test::ctl;

namespace {

// Builds the text for SCOPED_TRACE alone; nothing is launched from it. Arguments are joined with
// single spaces and no quoting, so {"led", ""} reads as "lq73ctl led " with a trailing space.
std::string joined(const std::vector<std::string> &args) {
  std::string s = "lq73ctl";
  for (const std::string &a : args) s += " " + a;
  return s;
}

// One line of --json output: a flat object of strings, integers, booleans
// and null. Values are kept as their JSON text (strings unquoted); false when
// the line is not such an object or repeats a key.
bool parseJsonLine(const std::string &line, std::map<std::string, std::string> &fields) {
  fields.clear();
  size_t i = 0;
  // Reads one quoted string at i and appends it, unescaped, to out. It shares i with the loop
  // below: on success i stands just past the closing quote, ready for the ':' or ',' that must
  // follow.
  auto readString = [&](std::string &out) {
    if (i >= line.size() || line[i] != '"') return false;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\') {
        if (++i >= line.size()) return false;
        if (line[i] == 'u') {
          if (i + 4 >= line.size()) return false;
          out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
          // Leaves i on the last hex digit, as the loop's own ++i then steps past it.
          i += 4;
          continue;
        }
        if (line[i] != '"' && line[i] != '\\') return false;
      } else if (static_cast<unsigned char>(line[i]) < 0x20) {
        // JSON forbids raw control characters in a string. The cast to unsigned char matters: with
        // a signed char the bytes of UTF-8 text above 0x7F would be negative and be refused too.
        return false;
      }
      out += line[i];
    }
    // The loop ends either on the closing quote or at the end of the line; only the first is a
    // whole string, and i then moves past the quote.
    return i++ < line.size();
  };
  if (line.empty() || line[i++] != '{') return false;
  // Each turn reads one "key":value pair, and from the second on a comma must come first. "{}" is
  // accepted with no fields; {"a":1,} is refused, because after the comma readString meets '}'
  // instead of a quote.
  for (bool first = true; i < line.size() && line[i] != '}'; first = false) {
    if (!first && line[i++] != ',') return false;
    std::string key, value;
    if (!readString(key) || i >= line.size() || line[i++] != ':') return false;
    if (i < line.size() && line[i] == '"') {
      if (!readString(value)) return false;
    } else {
      // A bare value is an optional minus and a run of letters and digits. For 1.5 the run stops
      // at the dot and yields 1, which passes the pattern below, and the next turn then refuses
      // the line because it finds '.' where a comma must be.
      size_t end = i;
      if (end < line.size() && line[end] == '-') ++end;
      while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) ++end;
      value = line.substr(i, end - i);
      i = end;
      // Refuses what JSON does not allow, such as 007 or an empty value, since the pattern has to
      // match the whole token.
      if (!std::regex_match(value, std::regex("-?(0|[1-9][0-9]*)|true|false|null"))) return false;
    }
    // emplace leaves an existing key alone and reports false in second, which is how a repeated
    // key is caught.
    if (!fields.emplace(key, value).second) return false;
  }
  // The closing brace must be the last character, so a second object or stray text after it fails
  // the line.
  return i + 1 == line.size() && line[i] == '}';
}

// The same camera is read as text and as JSON. Its numbers all differ (5, 7, 777, 45), so a value
// printed under the wrong name cannot pass unnoticed.
TEST(Lq73ctl, InfoPrintsWhatTheCameraReportsAndClosesIt) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"info"},
       {"serial        ABCDEFGHIJKLMNOP", "led           5", "user-active   7",
        "exposure      777 auto", "standby-time  45"}},
      {{"info", "--json"},
       {R"({"serial":"ABCDEFGHIJKLMNOP","led":5,"ledValid":true,"userActive":7,)"
        R"("exposure":777,"exposureMode":"auto","standbyTime":45})"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(joined(c.args));
    CtlRun r = runCtl(c.args, distinctCamera);
    ASSERT_EQ(r.exitCode, 0u) << describe(r);
    EXPECT_EQ(r.outLines(), c.lines) << describe(r);
    EXPECT_TRUE(r.boxes.empty()) << describe(r);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

// A camera that refuses its property page: what can be read is printed, the
// rest is null, and the line is still one valid object.
TEST(Lq73ctl, InfoJsonStaysValidWhenReadsFail) {
  CtlRun r = runCtl({"info", "--json"}, [](CamSimState &s) {
    distinctCamera(s);
    // Set after distinctCamera so that the camera keeps its distinct values and only requests with
    // this code fail. The serial, exposure and standby time still arrive, which shows that one
    // failed read does not spoil the others.
    s.refuseCode = 0x1005;
  });
  ASSERT_TRUE(r.finished) << describe(r);
  EXPECT_EQ(r.exitCode, 1u) << describe(r);
  EXPECT_EQ(r.boxes, (std::vector<std::string>{"NG: GetLEDValue",
                                               "NG: DshowPropertyPage.m_u8UserActiveFlag"}))
      << describe(r);
  std::vector<std::string> lines = r.outLines();
  // The failures must add nothing to stdout: a reader of --json gets one line here, as on success.
  ASSERT_EQ(lines.size(), 1u) << describe(r);
  std::map<std::string, std::string> fields;
  ASSERT_TRUE(parseJsonLine(lines[0], fields)) << lines[0];
  // The two failed reads look different in the output: the LED becomes null with ledValid false,
  // while userActive falls back to 0. The exit code 1 tells a caller that such a 0 was not read.
  const std::map<std::string, std::string> expected = {{"serial", "ABCDEFGHIJKLMNOP"},
                                                       {"led", "null"},
                                                       {"ledValid", "false"},
                                                       {"userActive", "0"},
                                                       {"exposure", "777"},
                                                       {"exposureMode", "auto"},
                                                       {"standbyTime", "45"}};
  // Comparing the whole maps also catches a field that is missing or one too many.
  EXPECT_EQ(fields, expected);
  EXPECT_TRUE(r.closedAtEnd()) << describe(r);
}

// Plants a camera with the identity a case expects and then checks that the one open call named
// that same vendor and product. A wrong choice by the program would find no camera and fail the
// run.
TEST(Lq73ctl, CameraOptionsChooseWhatIsOpened) {
  struct Case {
    std::vector<std::string> args;
    const char *modelCode;     // planted in the camera's record
    uint32_t vendor, product;  // the camera's identity, which the open must name
  };
  // With no option the LQ40 at 04F2:A002 is opened. A selector is not the USB product: 0x8003 has
  // to open product 0x3008. The --usb case expects success although the planted model is XX99, so
  // there the identity alone decides.
  const Case cases[] = {
      {{"info"}, "LQ40", 0x04F2, 0xA002},
      {{"--model", "LQ73", "info"}, "LQ73", 0x04F2, 0xA00C},
      {{"--model", "0x8003", "info"}, "LQ60", 0x04F2, 0x3008},
      {{"--model", "lq10", "info"}, nullptr, 0, 0},  // two selectors: refused
      {{"--usb", "1234:00ab", "info"}, "XX99", 0x1234, 0x00AB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(joined(c.args));
    CtlRun r = runCtl(c.args, [&](CamSimState &s) {
      if (c.modelCode == nullptr) return;
      // Copies just the four characters of the model code, without the terminating zero, so the
      // rest of the record stays as it was.
      memcpy(s.deviceId, c.modelCode, 4);
      s.usbVendorId = c.vendor;
      s.usbProductId = c.product;
    });
    std::vector<CamSimCall> opens = r.entries(kCamSimCallOpen);
    if (c.modelCode == nullptr) {
      EXPECT_EQ(r.exitCode, 2u) << describe(r);
      // An ambiguous model is a usage error, exit code 2, and has to be settled before any open is
      // tried.
      EXPECT_TRUE(opens.empty()) << describe(r);
      continue;
    }
    ASSERT_EQ(r.exitCode, 0u) << describe(r);
    // More than one open would mean a retry or a probe of another identity first, even if the run
    // ended well.
    ASSERT_EQ(opens.size(), 1u) << describe(r);
    EXPECT_EQ(opens[0].arg0, c.vendor);
    EXPECT_EQ(opens[0].arg1, c.product);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

TEST(Lq73ctl, EachSettingIsOneRequestWithTheRightBytes) {
  struct Case {
    std::vector<std::string> args;
    uint32_t code;
    const char *in;  // hex of the input buffer
    const char *line;
  };
  // Numbers travel as little-endian 32-bit values: 300 is 0x12C and becomes 2C010000, 70000 is
  // 0x11170 and becomes 70110100. Exposure carries a second such value for the mode, 0 for auto
  // and 1 for manual. Standby and resume share one code and differ only in their byte, and setting
  // 1 is sent as 03, so that argument is not passed through as it is.
  const Case cases[] = {
      {{"led", "4"}, 0xA002, "04000000", "led 4: ok"},
      {{"af"}, 0xC006, "", "af: ok"},
      {{"exposure", "300", "auto"}, 0xE026, "2C01000000000000", "exposure 300 auto: ok"},
      {{"exposure", "300", "manual"}, 0xE026, "2C01000001000000", "exposure 300 manual: ok"},
      {{"sensor", "open"}, 0xD001, "", "sensor open: ok"},
      {{"sensor", "close"}, 0xD002, "", "sensor close: ok"},
      {{"sensor", "standby"}, 0xC00C, "02", "sensor standby: ok"},
      {{"sensor", "resume"}, 0xC00C, "03", "sensor resume: ok"},
      {{"standby-time", "70000"}, 0xA004, "70110100", "standby-time 70000: ok"},
      {{"setting", "1"}, 0xE014, "03", "setting 1: ok"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    CtlRun r = runCtl(c.args);
    ASSERT_EQ(r.exitCode, 0u) << describe(r);
    EXPECT_EQ(r.outLines(), std::vector<std::string>{c.line});
    // Picks only the requests with the code under test, so whatever else the run asks of the
    // camera does not count. Exactly one must be left: a setting sent twice fails as much as one
    // not sent.
    std::vector<CamSimCall> sent = r.ioctls(c.code);
    ASSERT_EQ(sent.size(), 1u) << describe(r);
    EXPECT_EQ(inBytes(sent[0]), c.in);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

TEST(Lq73ctl, AFailedOperationExitsOneAndStillClosesTheCamera) {
  struct Case {
    std::vector<std::string> args;
    Script script;
    const char *box;
    const char *err;
    bool libraryCloses;  // the library closes a camera of the wrong model itself
  };
  // The first case fails after a good open, the other two while opening. All of them have to leave
  // the camera closed, whether the library gave up the handle itself or left that to the program.
  const Case cases[] = {
      {{"led", "2"},
       [](CamSimState &s) { s.refuseCode = 0xA002; },
       "NG: SetLEDValue",
       "led 2: failed",
       false},
      {{"--model", "0xA998", "info"},
       [](CamSimState &s) { s.usbProductId = 0x3002; },  // 0xA998's product, an LQ40 inside
       "Not a correct SN, make sure the device is specified.",
       "cannot open the camera",
       true},
      {{"info"},
       [](CamSimState &s) { s.refuseCode = 0x1002; },  // no serial record: the camera stays open
       "NG: Cannot get device SN",
       "cannot open the camera",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    CtlRun r = runCtl(c.args, c.script);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, 1u) << describe(r);
    EXPECT_EQ(r.boxes, std::vector<std::string>{c.box}) << describe(r);
    // boxes holds the texts that were reported, shownBoxes those that stayed on screen. The
    // message must therefore reach the user through stderr without a window waiting for an answer.
    EXPECT_TRUE(r.shownBoxes.empty()) << describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << describe(r);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

// The camera answers only to its own identity: the library tries three times,
// then reports, and nothing was opened.
TEST(Lq73ctl, AnotherIdentityFindsNoCamera) {
  // No script is given, so the camera keeps its own default identity, which differs from
  // 1234:00ab.
  CtlRun r = runCtl({"--usb", "1234:00ab", "info"});
  ASSERT_TRUE(r.finished) << describe(r);
  EXPECT_EQ(r.exitCode, 1u) << describe(r);
  // The last escape ends before the 'o' because that is not a hex digit; a text going on with a
  // letter from a to f would be swallowed by it and need a split literal.
  EXPECT_EQ(r.boxes, std::vector<std::string>{"three failures \xEF\xBC\x8Copen device failed!"})
      << describe(r);
  EXPECT_NE(r.err.find("cannot open the camera"), std::string::npos) << describe(r);
  std::vector<CamSimCall> opens = r.entries(kCamSimCallOpen);
  ASSERT_EQ(opens.size(), 3u) << describe(r);
  for (const CamSimCall &open : opens) {
    EXPECT_EQ(open.arg0, 0x1234u);
    EXPECT_EQ(open.arg1, 0x00ABu);
    // Every attempt failed, so there is no open camera whose closing could be checked here.
    EXPECT_EQ(open.result, -1);
  }
}

// Without a test's own instance the runs of a prefix share one camera, kept
// in a state file (here one of this test's own): what one run sets, the
// next reads, until camsim_reset makes it fresh.
TEST(Lq73ctl, RunsShareThePersistentCameraUntilItIsReset) {
  // A state file in a directory of its own keeps this test apart from the shared camera and from
  // other tests that run at the same time.
  const std::wstring dir = uvclq73::test::makeTempDir(L"camsim-device");
  const std::wstring file = uvclq73::test::joinPath(dir, L"camera.state");
  struct Step {
    const wchar_t *exe;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  // The order is the test. The third step must read the 3 and the 90 that two earlier processes
  // wrote; after the reset the same command must read 0 and 30. Serial, user-active and exposure
  // were never set, so they stay equal before and after.
  const Step steps[] = {
      {L"lq73ctl.exe", {"led", "3"}, {"led 3: ok"}},
      {L"lq73ctl.exe", {"standby-time", "90"}, {"standby-time 90: ok"}},
      {L"lq73ctl.exe",
       {"info"},
       {"serial        SN73A0020001CAFE", "led           3", "user-active   1",
        "exposure      500 manual", "standby-time  90"}},
      {L"camsim_reset.exe", {}, {"camsim_reset: a fresh camera LQ40, USB 04F2:A002"}},
      {L"lq73ctl.exe",
       {"info"},
       {"serial        SN73A0020001CAFE", "led           0", "user-active   1",
        "exposure      500 manual", "standby-time  30"}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(joined(step.args));
    CtlRun r = runOnDevice(step.exe, step.args, file);
    ASSERT_EQ(r.exitCode, 0u) << describe(r);
    EXPECT_EQ(r.outLines(), step.lines) << describe(r);
    EXPECT_TRUE(r.boxes.empty()) << describe(r);
  }
  // Shows that the runs really kept their camera in the file they were given, not somewhere else.
  EXPECT_TRUE(uvclq73::test::fileExists(file));
  uvclq73::test::removeTree(dir);
}

// The simulated camera raises the focus event after a focus run and the
// exposure event after an exposure set, for its next three reads of the
// page; so another process that watches hears of them, as a user tries a
// host's handlers: "lq73ctl af" here, "lq73ctl watch" there.
TEST(Lq73ctl, AFocusRunAndAnExposureSetRaiseTheirEventsForAWatcher) {
  struct Case {
    std::vector<std::string> change;
    const char *changed;
    const char *only;
    const char *line;  // every line of the watch, after its time stamp
  };
  // The exposure of 640 is set by the first process and must come back in the event that the
  // second one prints. The flags tell the events apart: 0x04 for focus, 0x01 for exposure.
  const Case cases[] = {
      {{"af"}, "af: ok", "af-event", "af-event focus=50 flags=0x04"},
      {{"exposure", "640", "auto"},
       "exposure 640 auto: ok",
       "ae-event",
       "ae-event exposure=640 flags=0x01"},
  };
  // The time of day differs from run to run, so only its form is checked; group 1 is the message
  // after it.
  const std::regex stamped(R"(\d\d:\d\d:\d\d\.\d\d\d (.*))");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.changed);
    // Each case gets a fresh camera, otherwise events still waiting from the focus run could reach
    // the exposure case.
    const std::wstring dir = uvclq73::test::makeTempDir(L"camsim-events");
    const std::wstring file = uvclq73::test::joinPath(dir, L"camera.state");
    // This process has ended before the watcher starts, so the event can only reach it through the
    // state file.
    CtlRun change = runOnDevice(L"lq73ctl.exe", c.change, file);
    ASSERT_EQ(change.exitCode, 0u) << describe(change);
    EXPECT_EQ(change.outLines(), std::vector<std::string>{c.changed}) << describe(change);
    CtlRun watched =
        runOnDevice(L"lq73ctl.exe", {"watch", "--seconds", "2", "--only", c.only}, file);
    ASSERT_EQ(watched.exitCode, 0u) << describe(watched);
    const std::vector<std::string> lines = watched.outLines();
    // The event stands for three reads of the page, so three lines are the most a watch can print.
    // How many it does print is left open, as long as there is one.
    EXPECT_GE(lines.size(), 1u) << describe(watched);
    EXPECT_LE(lines.size(), 3u) << describe(watched);
    for (const std::string &line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
      EXPECT_EQ(m[1].str(), c.line);
    }
    EXPECT_TRUE(watched.boxes.empty()) << describe(watched);
    uvclq73::test::removeTree(dir);
  }
}

// Without a console on stdin nobody can answer a box: each one's text goes
// to stderr and the box is dismissed at once, unless --box asks to leave it
// on screen (where this test dismisses it).
TEST(Lq73ctl, BoxesAreReportedAndDismissedUnlessAskedToStay) {
  struct Case {
    std::vector<std::string> policy;
    bool leftOnScreen;
  };
  // No option and --no-box must act alike here, as stdin is no console; only --box changes the
  // outcome.
  const Case cases[] = {{{}, false}, {{"--no-box"}, false}, {{"--box"}, true}};
  for (const Case &c : cases) {
    std::vector<std::string> args = c.policy;
    // The policy goes before the command, as in "lq73ctl --box led 2".
    args.insert(args.end(), {"led", "2"});
    SCOPED_TRACE(joined(args));
    CtlRun r = runCtl(args, [](CamSimState &s) { s.refuseCode = 0xA002; });
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, 1u) << describe(r);
    EXPECT_EQ(r.boxes, std::vector<std::string>{"NG: SetLEDValue"}) << describe(r);
    // The text is reported in all three cases; only the list of boxes left on screen depends on
    // the option.
    EXPECT_EQ(r.shownBoxes, c.leftOnScreen ? std::vector<std::string>{"NG: SetLEDValue"}
                                           : std::vector<std::string>{})
        << describe(r);
  }
}

// The poller raises its boxes on its own thread; they are reported too.
TEST(Lq73ctl, WatchReportsThePollersBoxes) {
  CtlRun r = runCtl({"watch", "--seconds", "1", "--only", "zoom"}, [](CamSimState &s) {
    s.refuseCode = 0x1005;
    // One refusal only, so exactly one box is expected however many polls fit into the second.
    s.refuseCount = 1;
  });
  ASSERT_TRUE(r.finished) << describe(r);
  // A poll that fails is reported but does not fail the watch, unlike a failed read in info. The
  // --only filter applies to messages and must not hold back the box either.
  EXPECT_EQ(r.exitCode, 0u) << describe(r);
  EXPECT_EQ(r.boxes, std::vector<std::string>{"NG: GetPropEx"}) << describe(r);
  EXPECT_TRUE(r.shownBoxes.empty()) << describe(r);
  EXPECT_TRUE(r.closedAtEnd()) << describe(r);
}

TEST(Lq73ctl, DemoEndsAtTheFirstFailureWithTheBoxText) {
  struct Case {
    std::vector<std::string> args;
    Script script;
    std::vector<std::string> lastLines;
  };
  // One failure while opening and one in the middle of the tour. Both must print the library's own
  // text and then the closing line, with no further step after it.
  const Case cases[] = {
      {{"demo"},
       [](CamSimState &s) { memcpy(s.deviceId, "LQ99", 4); },  // not the model asked for
       {"   the camera did not open",
        "   the library said: Not a correct SN, make sure the device is specified.",
        "   the tour ends here"}},
      {{"demo"},
       [](CamSimState &s) { s.refuseCode = 0xA002; },
       {"   LED level 3              FAILED", "   the library said: NG: SetLEDValue",
        "   the tour ends here"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(joined(c.args));
    CtlRun r = runCtl(c.args, c.script);
    ASSERT_TRUE(r.finished) << describe(r);
    EXPECT_EQ(r.exitCode, 1u) << describe(r);
    std::vector<std::string> lines = r.outLines();
    // Must be an ASSERT: with fewer lines than expected, the subtraction from end() below would
    // point before the start of the vector.
    ASSERT_GE(lines.size(), c.lastLines.size()) << describe(r);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<long>(c.lastLines.size()), lines.end()),
        c.lastLines)
        << describe(r);
    // One box means that the tour stopped at once; going on after the failure could have raised
    // more.
    EXPECT_EQ(r.boxes.size(), 1u) << describe(r);
    EXPECT_TRUE(r.shownBoxes.empty()) << describe(r);
    EXPECT_TRUE(r.closedAtEnd()) << describe(r);
  }
}

TEST(Lq73ctl, BadUsageExitsTwoWithoutTouchingTheCamera) {
  struct Case {
    std::vector<std::string> args;
    const char *err;
  };
  // Numbers may be decimal or hex, so 0x7 is a number out of range while 0x alone is none. The
  // long values would become valid if they wrapped at 64 bits: 2^64 + 6 would read as 6 and -2^64
  // as 0. 4294967296 is 2^32, one more than the four bytes of a standby time can hold.
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"led", "7"}, "LED level 7 is out of range (0..6)"},
      {{"led", "-1"}, "out of range"},
      {{"led", "two"}, "LED level 'two' is not a number (0..6)"},
      {{"led", "0x7"}, "LED level 0x7 is out of range (0..6)"},
      {{"led", "0x"}, "is not a number"},
      {{"led", "-"}, "LED level '-' is not a number (0..6)"},
      {{"led", ""}, "LED level '' is not a number (0..6)"},
      // 2^64 + 6: refused, not taken modulo 2^64 as 6.
      {{"led", "18446744073709551622"}, "LED level 18446744073709551622 is out of range (0..6)"},
      {{"led", "0x10000000000000006"}, "is out of range (0..6)"},
      {{"led", "-18446744073709551616"}, "is out of range (0..6)"},
      {{"led", "1", "2"}, "led takes 0 (to read) or 1 argument(s) (to set), got 2"},
      {{"af", "now"}, "af takes 0 argument(s), got 1"},
      {{"setting", "5"}, "setting mode 5 is out of range (1..4)"},
      {{"standby-time", "4294967296"}, "out of range"},
      {{"exposure", "100", "sideways"}, "neither auto nor manual"},
      {{"sensor", "reboot"}, "expected open, close, standby or resume"},
      {{"--usb", "04F2A002", "info"}, "malformed USB identity"},
      {{"--usb", "04F2:1A002", "info"}, "malformed USB identity"},
      {{"--usb", "04F2:A002", "--model", "LQ40", "info"}, "exclude each other"},
      {{"--model", "LQ99", "info"}, "unknown model 'LQ99'"},
      {{"--model", "0x1234", "info"}, "unknown model selector 0x1234"},
      {{"--model", "LQ20", "info"}, "two selectors, 0x6688 and 0x2233"},
      {{"--model", "3322", "info"}, "(3322 is decimal; did you mean 0x3322?)"},
      {{"--json", "demo"}, "--json does not apply to demo"},
      {{"--sensor", "info"}, "--sensor applies to check and record, not to info"},
      {{"--box", "check"}, "--box does not apply"},
      {{"--box", "record"}, "--box does not apply"},
      {{"--json", "record"}, "--json does not apply to record"},
      {{"check", "--out", "x.txt"}, "apply to record, not to check"},
      {{"info", "--mask-serial"}, "apply to record, not to info"},
      {{"--version", "info"}, "--version takes no command"},
      {{"watch", "--only", "zoom,iris"}, "unknown kind 'iris'"},
      {{"watch", "--only", "zoom,"}, "--only: an empty kind in 'zoom,'"},
      {{"watch", "--only", ",led"}, "--only: an empty kind in ',led'"},
      {{"watch", "--only", "zoom,,led"}, "--only: an empty kind in 'zoom,,led'"},
      {{"watch", "--only", ""}, "--only: an empty kind in ''"},
      {{"watch", "--seconds", "0"}, "out of range"},
      {{"info", "--seconds", "3"}, "apply to watch"},
      {{"--verbose", "info"}, "unknown option '--verbose'"},
      {{"--box", "--no-box", "info"}, "--box and --no-box exclude each other"},
  };
  for (const Case &c : cases) {
    // The expected message names the case better than the arguments, several of which are empty or
    // look alike.
    SCOPED_TRACE(c.err);
    CtlRun r = runCtl(c.args);
    // The checks from here on do not stop the test, so one run shows every case that is wrong.
    EXPECT_EQ(r.exitCode, 2u) << describe(r);
    // The reason and where help is, not the help itself, which would bury it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << describe(r);
    // With position 0, rfind can match only at the very start, which makes this a test for the
    // prefix.
    EXPECT_EQ(r.err.rfind("lq73ctl: ", 0), 0u) << describe(r);
    EXPECT_NE(r.err.find("\ntry 'lq73ctl --help'"), std::string::npos) << describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << describe(r);
    // With --json the refusal is JSON on stdout too (Lq73ctlReads has its form).
    if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end())
      EXPECT_EQ(r.outLines().size(), 1u) << describe(r);
    else
      EXPECT_TRUE(r.out.empty()) << describe(r);
    // cam_interface.dll was never even loaded.
    EXPECT_EQ(r.attaches, 0u) << describe(r);
    // Nothing was asked of the simulated camera, not even an open that was closed again.
    EXPECT_TRUE(r.calls.empty()) << describe(r);
    EXPECT_TRUE(r.boxes.empty()) << describe(r);
  }
}

// A camera that holds still reports the same message at every poll (events)
// or once (changes); --only must pass exactly the chosen switch, and --json
// must carry the same decoded values.
TEST(Lq73ctl, WatchPrintsTheChosenMessagesDecoded) {
  using Fields = std::map<std::string, std::string>;
  struct Case {
    const char *only;
    uint8_t flags;
    std::string line;  // every line printed, after the timestamp
    Fields json;       // every --json line, without its time
  };
  // In the last case 0x05 contains both event bits, 0x04 and 0x01, so the focus event is raised as
  // well and --only has to drop it. The text form prints flags in hex, the JSON form as a decimal
  // number.
  const Case cases[] = {
      {"zoom", 0, "zoom 321", {{"event", "zoom"}, {"value", "321"}}},
      {"focus", 0, "focus 45", {{"event", "focus"}, {"value", "45"}}},
      {"led", 0, "led 2", {{"event", "led"}, {"value", "2"}}},
      {"af-event",
       0x04,
       "af-event focus=45 flags=0x04",
       {{"event", "af-event"}, {"value", "45"}, {"flags", "4"}}},
      {"ae-event",
       0x05,
       "ae-event exposure=640 flags=0x05",
       {{"event", "ae-event"}, {"value", "640"}, {"flags", "5"}}},
  };
  const std::regex stamped(R"((\d\d:\d\d:\d\d\.\d\d\d) (.*))");
  // A date, a time of day and the offset from UTC.
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d\d[+-]\d\d:\d\d)");
  for (const Case &c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.only) + (json ? " --json" : ""));
      std::vector<std::string> args = {"watch", "--seconds", "1", "--only", c.only};
      if (json) args.push_back("--json");
      // Every case plants all the values, so each kind has something to report and only the filter
      // decides what is printed. Byte 16 of the page is the LED level, byte 19 the event flags.
      CtlRun r = runCtl(args, [&](CamSimState &s) {
        setZoomAndFocus(s, 321, 45);
        s.propertyPage[16] = 2;
        s.propertyPage[19] = c.flags;
        s.exposureValue = 640;
      });
      ASSERT_EQ(r.exitCode, 0u) << describe(r);
      std::vector<std::string> lines = r.outLines();
      // Without this a watch that printed nothing would pass, since the loop below would have no
      // line to check.
      ASSERT_FALSE(lines.empty()) << describe(r);
      for (const std::string &line : lines) {
        if (json) {
          Fields fields;
          ASSERT_TRUE(parseJsonLine(line, fields)) << line;
          // A missing time gives an empty string here, which does not match. It is then erased
          // because it changes from line to line, and the rest can be compared as a whole.
          EXPECT_TRUE(std::regex_match(fields["time"], time)) << line;
          fields.erase("time");
          EXPECT_EQ(fields, c.json) << line;
        } else {
          std::smatch m;
          ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
          EXPECT_EQ(m[2].str(), c.line);
        }
      }
      EXPECT_TRUE(r.boxes.empty()) << describe(r);
      EXPECT_TRUE(r.closedAtEnd()) << describe(r);
    }
  }
}

TEST(Lq73ctl, WatchFollowsALivelyCamera) {
  // Three seconds leave room for about four moves of the zoom at 700 ms each, well above the one
  // that the checks below need.
  CtlRun r = runCtl({"watch", "--seconds", "3", "--json"}, [](CamSimState &s) { s.lively = 1; });
  ASSERT_EQ(r.exitCode, 0u) << describe(r);
  std::vector<std::string> lines = r.outLines();
  // The first poll reports zoom and focus (the library starts from 0); the
  // lively camera moves its zoom every 700 ms.
  ASSERT_GE(lines.size(), 3u) << describe(r);
  const std::set<std::string> kinds = {"zoom", "focus", "led", "af-event", "ae-event"};
  std::vector<std::string> zooms;
  for (const std::string &line : lines) {
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(parseJsonLine(line, fields)) << line;
    EXPECT_EQ(kinds.count(fields["event"]), 1u) << line;
    if (fields["event"] == "zoom") zooms.push_back(fields["value"]);
  }
  // Needed before zooms[0] and zooms[1] are read.
  ASSERT_GE(zooms.size(), 2u) << describe(r);
  EXPECT_EQ(zooms[0], "100");
  // A zoom line stands for a change, so two in a row must not carry the same value.
  EXPECT_NE(zooms[1], zooms[0]);
  EXPECT_TRUE(r.boxes.empty()) << describe(r);
  EXPECT_TRUE(r.closedAtEnd()) << describe(r);
}

TEST(Lq73ctl, DemoToursTheLivelyCamera) {
  CtlRun r = runCtl({"demo"}, [](CamSimState &s) { s.lively = 1; });
  ASSERT_EQ(r.exitCode, 0u) << describe(r);
  EXPECT_TRUE(r.boxes.empty()) << describe(r);
  // Each text is searched for in the whole output, so this proves that the steps were printed but
  // not their order.
  for (const char *step : {"1. Verified open of model LQ40", "serial        SN73A0020001CAFE",
                           "LED level 3              ok", "standby time 60          ok",
                           "4. Watching", "close                    ok"})
    EXPECT_NE(r.out.find(step), std::string::npos) << step << "\n" << describe(r);
  // The camera moved during the watch, so the demo must not say that it held still.
  EXPECT_EQ(r.out.find("held still"), std::string::npos) << describe(r);
  // 0xE014 is the request that the setting command sends; the tour has to make it exactly once.
  EXPECT_EQ(r.ioctls(0xE014).size(), 1u);
  EXPECT_TRUE(r.closedAtEnd()) << describe(r);
}

}  // namespace
