// lq73ctl check end to end: the table and the JSON document it prints for a
// working camera and for the faults a real one may show (a refused request,
// slow requests, an open that fails), and the camera left as it was found.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "ctl_runner.h"
#include "json_value.h"

using namespace uvclq73::test::ctl;

namespace {

// Every row of the table, in order.
const char *const kOperations[] = {
    "cam_interface.dll",
    "open",
    "read serial",
    "read led",
    "read user-active",
    "read exposure",
    "read standby-time",
    "write led",
    "write exposure",
    "write standby-time",
    "af",
    "setting",
    "sensor standby",
    "sensor resume",
    "sensor close",
    "sensor open",
    "camera as found",
    "close",
};

// The first four texts have their column padding trimmed. The detail is kept as printed, and is
// empty when the line ends after the runs column.
struct Row {
  std::string result, median, worst, runs, detail;
};

// The table's rows by operation; false when a line between the heading and
// the summary is not a row of the table's columns.
bool readTable(const std::vector<std::string> &lines, std::vector<std::string> &order,
               std::map<std::string, Row> &rows) {
  // The columns are 19, 8, 11, 11 and 5 wide with one space between them, so a row is at least 58
  // characters long. After that the line either ends or goes on with two spaces and the detail.
  // The match is by position because names such as "read serial" hold spaces themselves.
  const std::regex row(R"(^(.{19}) (.{8}) (.{11}) (.{11}) (.{5})(?:  (.*))?$)");
  // A blank cell gives an empty string: the first erase takes everything when no other character
  // is found, and npos + 1 wraps to 0 in the second.
  const auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  // Callers read lines[1] and lines.back() once this returns true, so output too short for a
  // heading and a summary has to fail here rather than pass as a table without rows.
  if (lines.size() < 3) return false;
  // Skips the first line and the heading at the top and the summary at the bottom: the 18
  // operations make 21 lines, with the rows at 2 to 19.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, row)) return false;
    const std::string name = trim(m[1].str());
    // A repeated name is pushed again here while the map keeps just its later row, so it is the
    // comparison of order with kOperations that catches duplicates.
    order.push_back(name);
    rows[name] =
        Row{trim(m[2].str()), trim(m[3].str()), trim(m[4].str()), trim(m[5].str()), m[6].str()};
  }
  return true;
}

// The two forms spell these two results differently; "ok" and "skipped" are the same in both and
// pass through.
std::string jsonResult(const std::string &tableResult) {
  if (tableResult == "FAILED") return "failed";
  if (tableResult == "not run") return "not-run";
  return tableResult;
}

// The last value written with code: what the camera holds now.
std::string lastWritten(const CtlRun &r, uint32_t code) {
  // When nothing was sent the result is "none", which no string of hex bytes equals, so a missing
  // write fails the comparison instead of reading an empty vector.
  const std::vector<CamSimCall> sent = r.ioctls(code);
  return sent.empty() ? "none" : inBytes(sent.back());
}

// Where the last request with code is in the call log; -1 when none.
long lastIndex(const CtlRun &r, uint32_t code) {
  // With -1 for a request that was not sent, a plain greater-than between two codes also fails
  // when the one expected later is missing, or when both are.
  long at = -1;
  for (size_t i = 0; i < r.calls.size(); ++i)
    if (r.calls[i].entry == kCamSimCallIoctl && r.calls[i].code == code) at = static_cast<long>(i);
  return at;
}

// Each case runs twice, as table and as JSON, against the same expectations, so the two forms
// cannot drift apart.
TEST(Lq73ctlCheck, TableShowsEachOperationItsBoxesAndTimes) {
  struct Case {
    const char *what;
    std::vector<std::string> extra;
    Script fault;
    std::map<std::string, std::string> results;  // rows that are not "ok" or the usual skips
    std::map<std::string, std::string> boxes;    // a row's box text
    DWORD exitCode;
    const char *summary;
  };
  const std::string skipped = "skipped";
  // These six are the "6 skipped" of the summary. With --sensor the four sensor rows become "ok",
  // which leaves af and setting as the "2 skipped".
  const std::map<std::string, std::string> usual = {{"af", skipped},
                                                    {"setting", skipped},
                                                    {"sensor standby", skipped},
                                                    {"sensor resume", skipped},
                                                    {"sensor close", skipped},
                                                    {"sensor open", skipped}};
  // Changes are laid over a copy of the usual skips, so a case names just the rows that differ and
  // usual itself stays as it is for the next one.
  auto with = [&](const std::map<std::string, std::string> &changes) {
    std::map<std::string, std::string> all = usual;
    for (const auto &c : changes) all[c.first] = c.second;
    return all;
  };
  // Of the 18 rows all but cam_interface.dll, open and close stay "not run", which gives the 15 in
  // that case's summary.
  std::map<std::string, std::string> noOpen;
  for (const char *op : kOperations) noOpen[op] = "not run";
  noOpen["cam_interface.dll"] = "ok";
  noOpen["open"] = "FAILED";
  noOpen["close"] = "ok";
  // A row skipped because an earlier one failed is not a failure of its own: with the standby time
  // unreadable, its write is "skipped" and the summary names the read alone.
  const Case cases[] = {
      {"a working camera", {}, nullptr, usual, {}, 0, "everything worked (6 skipped)"},
      {"the sensor too",
       {"--sensor"},
       nullptr,
       with({{"sensor standby", "ok"},
             {"sensor resume", "ok"},
             {"sensor close", "ok"},
             {"sensor open", "ok"}}),
       {},
       0,
       "everything worked (2 skipped)"},
      {"a refused LED level",
       {},
       [](CamSimState &s) { s.refuseCode = 0xA002; },
       with({{"write led", "FAILED"}}),
       {{"write led", "NG: SetLEDValue"}},
       1,
       "did not work: write led"},
      {"an unreadable standby time",
       {},
       [](CamSimState &s) { s.refuseCode = 0xA003; },
       with({{"read standby-time", "FAILED"}, {"write standby-time", "skipped"}}),
       {{"read standby-time", "NG: GetStandbyTime"}},
       1,
       "did not work: read standby-time"},
      {"slow requests",
       {},
       [](CamSimState &s) { s.delayMs = 15; },
       usual,
       {},
       0,
       "everything worked (6 skipped)"},
      {"an open that fails",
       {},
       [](CamSimState &s) { s.openFailures = 3; },
       noOpen,
       {{"open", "three failures \xEF\xBC\x8Copen device failed!"}},
       1,
       "did not work: open; 15 not run"},
  };
  // Three decimals are required, as in "15.250 ms". The times themselves are not compared, since
  // they change from run to run.
  const std::regex duration(R"(\d+\.\d{3} ms)");
  for (const Case &c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (json ? " --json" : ""));
      std::vector<std::string> args = {"check"};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      if (json) args.push_back("--json");
      // The fault goes on after distinctCamera, so that setting up the camera's values cannot undo
      // it. Cases without a fault hold an empty Script, which must not be called.
      CtlRun r = runCtl(args, [&](CamSimState &s) {
        distinctCamera(s);
        if (c.fault) c.fault(s);
      });
      ASSERT_TRUE(r.finished) << describe(r);
      EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
      // The library's boxes are expected in the output, as row detail or in the JSON, and none may
      // come up on screen, where it would wait for somebody to close it.
      EXPECT_TRUE(r.shownBoxes.empty()) << describe(r);
      const std::vector<std::string> lines = r.outLines();
      std::map<std::string, Row> rows;
      if (json) {
        ASSERT_EQ(lines.size(), 1u) << describe(r);
        Json doc;
        ASSERT_TRUE(parseJson(lines[0], doc)) << lines[0];
        EXPECT_EQ(doc["ok"].text, c.exitCode == 0 ? "true" : "false");
        EXPECT_EQ(doc["camera"].text, "model LQ40 (selector 0x3322, USB 04F2:A002)");
        EXPECT_EQ(doc["lq73ctl"].kind, Json::kString);
        // Has to stop the test on a mismatch, because the loop below indexes items by the position
        // in kOperations.
        ASSERT_EQ(doc["operations"].items.size(), std::size(kOperations)) << lines[0];
        for (size_t i = 0; i < std::size(kOperations); ++i) {
          const Json &op = doc["operations"].items[i];
          EXPECT_EQ(op["operation"].text, kOperations[i]);
          const auto expected = c.results.find(kOperations[i]);
          EXPECT_EQ(op["result"].text,
                    jsonResult(expected == c.results.end() ? "ok" : expected->second))
              << kOperations[i];
          // An operation that did not run has null times, not 0, which would read as a very fast
          // one.
          const bool timed = op["runs"].text != "0";
          EXPECT_EQ(op["medianMs"].kind, timed ? Json::kNumber : Json::kNull) << kOperations[i];
          EXPECT_EQ(op["worstMs"].kind, timed ? Json::kNumber : Json::kNull) << kOperations[i];
          const auto box = c.boxes.find(kOperations[i]);
          if (box == c.boxes.end()) {
            EXPECT_TRUE(op["boxes"].items.empty()) << kOperations[i];
          } else {
            ASSERT_EQ(op["boxes"].items.size(), 1u) << kOperations[i];
            EXPECT_EQ(op["boxes"].items[0].text, box->second);
          }
        }
      } else {
        std::vector<std::string> order;
        ASSERT_TRUE(readTable(lines, order, rows)) << describe(r);
        EXPECT_EQ(lines[1], "operation           result        median       worst  runs  detail");
        EXPECT_EQ(order, std::vector<std::string>(std::begin(kOperations), std::end(kOperations)));
        for (const char *op : kOperations) {
          SCOPED_TRACE(op);
          // A missing row is created empty here, and its empty result then fails the comparison
          // below.
          const Row &row = rows[op];
          const auto expected = c.results.find(op);
          EXPECT_EQ(row.result, expected == c.results.end() ? "ok" : expected->second);
          if (row.runs != "0") {
            EXPECT_TRUE(std::regex_match(row.median, duration)) << row.median;
            EXPECT_TRUE(std::regex_match(row.worst, duration)) << row.worst;
          } else {
            EXPECT_EQ(row.median, "-");
          }
          const auto box = c.boxes.find(op);
          // The box is searched for within the detail, which may carry other text too. Rows
          // without an expected box must not mention one at all.
          if (box != c.boxes.end())
            EXPECT_NE(row.detail.find("box: \"" + box->second + "\""), std::string::npos)
                << row.detail;
          else
            EXPECT_EQ(row.detail.find("box:"), std::string::npos) << row.detail;
        }
        if (c.summary != nullptr) {
          EXPECT_EQ(lines.back(), c.summary) << describe(r);
        }
      }
      // Whatever failed, the camera holds what it held before: the last
      // value of each setting sent is the camera's own (LED 5, exposure 777
      // in its auto, standby time 45), and the camera is closed.
      const std::pair<uint32_t, const char *> found[] = {
          {0xA002, "05000000"}, {0xE026, "0903000000000000"}, {0xA004, "2D000000"}};
      // Bytes are in hex, low byte first: 777 is 0x309, hence 09 03. A setting that was not sent
      // is passed over, as after a failed open or when the standby time could not be read, since
      // nothing changed it.
      for (const auto &value : found)
        if (!r.ioctls(value.first).empty()) {
          EXPECT_EQ(lastWritten(r, value.first), value.second);
        }
      // Just the failed-open case lists "open" among its results. There is no handle to close
      // then, so each attempt must have returned -1 instead.
      if (c.results.count("open") == 0) {
        EXPECT_TRUE(r.closedAtEnd()) << describe(r);
      } else {
        for (int32_t handle : r.openHandles) EXPECT_EQ(handle, -1);
      }
      // Extra arguments mean --sensor here, the one case in which these requests are sent.
      if (!c.extra.empty()) {
        // The sensor ends resumed and open, as a working camera's is.
        EXPECT_EQ(lastWritten(r, 0xC00C), "03");
        EXPECT_GT(lastIndex(r, 0xD001), lastIndex(r, 0xD002));
      }
    }
  }
}

// Every write is undone: the value check writes is read back, then the
// camera's own is written and read back.
TEST(Lq73ctlCheck, WritesAreSetBackAndCheckedByReadingBack) {
  CtlRun r = runCtl({"check"}, distinctCamera);
  ASSERT_EQ(r.exitCode, 0u) << describe(r);
  const std::vector<CamSimCall> leds = r.ioctls(0xA002);
  ASSERT_EQ(leds.size(), 6u) << describe(r);  // three rounds of 6, then 5
  // Even positions carry the trial value and odd ones the camera's own, so a second trial sent
  // before the first was undone would fail, even with the right totals.
  for (size_t i = 0; i < leds.size(); ++i)
    EXPECT_EQ(inBytes(leds[i]), i % 2 == 0 ? "06000000" : "05000000") << i;
  std::vector<std::string> lines = r.outLines();
  std::vector<std::string> order;
  std::map<std::string, Row> rows;
  ASSERT_TRUE(readTable(lines, order, rows)) << describe(r);
  EXPECT_EQ(rows["write led"].detail, "set 6 and back to 5, each read back");
  // The trial value is one above the camera's own, 778 for 777 and 6 for 5, and the exposure mode
  // stays as it was.
  EXPECT_EQ(rows["write exposure"].detail, "set 778 auto and back to 777 auto, each read back");
  EXPECT_EQ(rows["camera as found"].detail, "led 5, exposure 777 auto, standby-time 45");
  EXPECT_EQ(rows["read serial"].detail, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(rows["read serial"].runs, "5");
  // Nothing it cannot undo was sent.
  EXPECT_TRUE(r.ioctls(0xC006).empty());
  EXPECT_TRUE(r.ioctls(0xE014).empty());
  // The sensor requests belong to --sensor, so a plain check must leave them out altogether.
  EXPECT_TRUE(r.ioctls(0xC00C).empty());
  EXPECT_TRUE(r.ioctls(0xD001).empty());
  EXPECT_TRUE(r.ioctls(0xD002).empty());
}

}  // namespace
