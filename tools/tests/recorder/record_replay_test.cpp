// A camera recorded through `lq73ctl record` and replayed as the simulated
// camera's profile (CAMSIM_PROFILE) is the same camera to `lq73ctl check`:
// the same rows, results, values and boxes, with the faults the recording
// caught (refused requests, slow requests, an open that fails). And a
// recording that is cut, corrupted or of a newer format is refused whole,
// with a message that says why. In both halves: the 64-bit lq73ctl records
// and replays through its helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "camsim_profile.h"
#include "child_process.h"
#include "recorder_layout.h"
#include "recording_line.h"
#include "test_paths.h"

using namespace uvclq73::test::recorder;
using uvclq73::test::ctl::distinctCamera;
using uvclq73::test::ctl::Script;

namespace {

// What the simulated camera's own defaults and distinctCamera() leave in the
// recording of its device ID record: the serial ABCDEFGHIJKLMNOP in hex.
const char *const kSerialHex = "4142434445464748494A4B4C4D4E4F50";

bool sameFile(const std::wstring &a, const std::wstring &b) {
  const std::string x = readFile(a);
  return !x.empty() && x == readFile(b);
}

TEST(RecordReplay, ReplayedRecordingChecksAsTheRecordedCamera) {
  struct Case {
    const char *what;
    std::vector<std::string> extra;  // after "record" and "check"
    Script fault;
    DWORD exitCode;
    std::vector<std::string> recordOnly;  // after "record" only
  };
  const Case cases[] = {
      {"a working camera", {}, nullptr, 0, {}},
      {"the sensor too", {"--sensor"}, nullptr, 0, {}},
      {"a refused LED level", {}, [](CamSimState &s) { s.refuseCode = 0xA002; }, 1, {}},
      {"an unreadable standby time with its last-error",
       {},
       [](CamSimState &s) {
         s.refuseCode = 0xA003;
         s.refuseLastError = ERROR_SEM_TIMEOUT;
       },
       1,
       {}},
      {"slow requests", {}, [](CamSimState &s) { s.delayMs = 15; }, 0, {}},
      {"an open that fails", {}, [](CamSimState &s) { s.openFailures = 3; }, 1, {}},
      {"a masked serial", {}, nullptr, 0, {"--mask-serial"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder(L"recorded");
    ASSERT_TRUE(folder.layOutTools());
    const std::wstring recording = folder.dir() + L"camera.txt";
    const std::wstring sim = folder.cameraDir() + L"cam_interface.dll";
    const std::wstring simSource =
        uvclq73::test::exeDir() + (sizeof(void *) == 8 ? L"x86\\" : L"") + L"cam_interface.dll";

    std::vector<std::string> args = {"record", "--out", narrowPath(recording)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), c.recordOnly.begin(), c.recordOnly.end());
    const CtlResult recorded = runCtlIn(folder.dir(), args, {}, [&](CamSimState &s) {
      distinctCamera(s);
      if (c.fault) c.fault(s);
    });
    ASSERT_TRUE(recorded.finished) << describe(recorded);
    EXPECT_EQ(recorded.exitCode, c.exitCode) << describe(recorded);
    // The camera's library is back, nothing of the recorder is left.
    EXPECT_TRUE(sameFile(sim, simSource)) << describe(recorded);
    EXPECT_FALSE(uvclq73::test::fileExists(folder.cameraDir() + L"cam_interface.real.dll"));
    // What to send is said.
    EXPECT_NE(recorded.out.find("The recording: " + narrowPath(recording)), std::string::npos)
        << describe(recorded);
    EXPECT_NE(recorded.out.find("send that file"), std::string::npos);

    const std::string text = readFile(recording);
    ASSERT_FALSE(text.empty()) << describe(recorded);
    // The serial is there unless masked (or never read: the camera did not open).
    if (!c.recordOnly.empty()) {
      EXPECT_EQ(text.find(kSerialHex), std::string::npos) << text;
      EXPECT_NE(text.find(" serial=masked "), std::string::npos) << text;
    } else if (c.exitCode == 0) {
      EXPECT_NE(text.find(kSerialHex), std::string::npos) << text;
    }

    std::vector<std::string> args2 = {"check"};
    args2.insert(args2.end(), c.extra.begin(), c.extra.end());
    const CtlResult replayed =
        runCtlIn(folder.dir(), args2, {"CAMSIM_PROFILE=" + narrowPath(recording)});
    ASSERT_TRUE(replayed.finished) << describe(replayed);
    EXPECT_EQ(replayed.exitCode, c.exitCode) << describe(replayed);
    EXPECT_TRUE(recorded.shownBoxes.empty() && replayed.shownBoxes.empty());

    std::vector<Row> before, after;
    std::string summaryBefore, summaryAfter;
    ASSERT_TRUE(readCheckTable(recorded.outLines(), before, summaryBefore)) << describe(recorded);
    ASSERT_TRUE(readCheckTable(replayed.outLines(), after, summaryAfter)) << describe(replayed);
    EXPECT_EQ(summaryAfter, summaryBefore);
    ASSERT_EQ(after.size(), before.size()) << describe(replayed);
    // On a difference, what the recording says of opens and resets.
    std::string sessions;
    for (const std::string &line : uvclq73::test::splitLines(text))
      if (line.rfind("ioctl ", 0) != 0) sessions += line + "\n";
    SCOPED_TRACE("the recording, but its requests:\n" + sessions);
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(before[i].operation);
      EXPECT_EQ(after[i].operation, before[i].operation);
      EXPECT_EQ(after[i].result, before[i].result);
      EXPECT_EQ(after[i].runs, before[i].runs);
      // A masked recording holds no serial to replay (checked below).
      if (c.recordOnly.empty() || before[i].operation != "read serial") {
        EXPECT_EQ(after[i].detail, before[i].detail);
      }
    }
    const auto row = [&](const std::vector<Row> &rows, const char *op) {
      for (const Row &r : rows)
        if (r.operation == op) return r;
      return Row{};
    };
    if (!c.recordOnly.empty()) {
      EXPECT_EQ(row(after, "read serial").detail, "****************");
    }
    if (c.fault == nullptr || c.exitCode != 0) continue;
    // The slow camera is slow again: each replayed request takes what it
    // took when recorded (15 ms and more), well over a fast one's time.
    for (const char *op : {"read led", "read exposure", "write led"}) {
      EXPECT_GE(milliseconds(row(before, op).median), 15.0) << op;
      EXPECT_GE(milliseconds(row(after, op).median), 14.0) << op;
    }
  }
}

// Recordings refused whole: the check's open fails, stderr (and beside the
// recording, <recording>.refused.txt) says why; readProfile leaves the
// profile as it was.
TEST(RecordReplay, CutCorruptedOrNewerRecordingIsRefused) {
  ProgramFolder folder(L"refused");
  ASSERT_TRUE(folder.layOutTools());
  const std::wstring good = folder.dir() + L"good.txt";
  const CtlResult recorded =
      runCtlIn(folder.dir(), {"record", "--out", narrowPath(good)}, {}, distinctCamera);
  ASSERT_EQ(recorded.exitCode, 0u) << describe(recorded);
  const std::string text = readFile(good);
  ASSERT_GT(text.size(), 2000u);

  const auto seal = [](const std::string &content) {
    char line[uvclq73::camrecord::kMaxLine + 16];
    return std::string(line, uvclq73::camrecord::sealLine(content.c_str(), line, sizeof line));
  };
  const size_t firstLineEnd = text.find('\n') + 1;
  const size_t endLine = text.rfind("end pid=");
  const size_t outAt = text.find(" out=4C51");  // the first device ID record
  std::string flipped = text;
  flipped[outAt + 6] = flipped[outAt + 6] == '1' ? '2' : '1';
  std::string unknown = text;
  unknown.insert(firstLineEnd, seal("frame tid=1 bytes=10"));
  struct Case {
    const char *what;
    std::string content;
    const char *problem;
  };
  const Case cases[] = {
      {"cut inside a line", text.substr(0, text.size() / 2),
       "cut short (the recording ends inside it)"},
      {"cut at the end of a line", text.substr(0, endLine), "has no end line"},
      {"a changed byte", flipped, "corrupted (its seal does not match what it says)"},
      {"a newer format",
       seal(std::string(uvclq73::camrecord::kMagic) + " 2") + text.substr(firstLineEnd),
       "format version 2 is newer than this simulated camera reads (1)"},
      {"a record this format has not", unknown, "unknown record 'frame'"},
      {"not a recording", "MZ\x90", "not a camera recording"},
      {"no camera in it", text.substr(0, firstLineEnd), "holds no Cam_OpenDevice call"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = folder.dir() + L"bad" + std::to_wstring(++n) + L".txt";
    ASSERT_TRUE(writeFile(path, c.content));

    const ReadRecording read(path, 0x1234);  // a vendor ID from before, left so
    EXPECT_FALSE(read.ok);
    EXPECT_NE(std::string(read.problem).find(c.problem), std::string::npos) << read.problem;
    EXPECT_EQ(read.profile.vendorId, 0x1234u);
    EXPECT_TRUE(read.profile.opens.count == 0 && read.profile.codes == 0);

    const CtlResult replayed =
        runCtlIn(folder.dir(), {"check"}, {"CAMSIM_PROFILE=" + narrowPath(path)});
    EXPECT_EQ(replayed.exitCode, 1u) << describe(replayed);
    std::vector<Row> rows;
    std::string summary;
    ASSERT_TRUE(readCheckTable(replayed.outLines(), rows, summary)) << describe(replayed);
    const auto open =
        std::find_if(rows.begin(), rows.end(), [](const Row &r) { return r.operation == "open"; });
    ASSERT_NE(open, rows.end()) << describe(replayed);
    EXPECT_EQ(open->result, "FAILED") << describe(replayed);
    EXPECT_EQ(summary, "did not work: open; 15 not run");
    const std::string message = "camsim: the recording " + narrowPath(path) + " is refused: ";
    if (sizeof(void *) == 4) {  // the 64-bit library's helper has no console
      EXPECT_NE(replayed.err.find(message), std::string::npos) << describe(replayed);
    }
    const std::string note = readFile(path + L".refused.txt");
    EXPECT_EQ(note.find(message), 0u) << note;
    EXPECT_NE(note.find(c.problem), std::string::npos) << note;
  }
  // The good one reads.
  const ReadRecording read(good);
  EXPECT_TRUE(read.ok) << read.problem;
  EXPECT_TRUE(read.profile.hasDeviceId && read.profile.hasPage && read.profile.hasExposure &&
              read.profile.hasStandbyTime);
}

// A run that never came back (killed) left the recorder in place: the next
// record puts the camera's library back first and records as usual; a
// folder it cannot make sense of is left alone.
TEST(RecordReplay, RecordRepairsALeftoverLayoutAndRefusesAStrangeOne) {
  ProgramFolder folder(L"leftover");
  ASSERT_TRUE(folder.layOutTools());
  ASSERT_TRUE(folder.layOutRecorder());
  const std::wstring camera = folder.cameraDir();
  const std::wstring out = folder.dir() + L"after.txt";
  CtlResult r = runCtlIn(folder.dir(), {"record", "--out", narrowPath(out)}, {}, distinctCamera);
  EXPECT_EQ(r.exitCode, 0u) << describe(r);
  EXPECT_NE(r.err.find("an earlier record did not finish"), std::string::npos) << describe(r);
  EXPECT_FALSE(uvclq73::test::fileExists(camera + L"cam_interface.real.dll"));
  EXPECT_FALSE(readFile(out).empty());

  // Both files, neither of them the recorder: nothing is touched.
  ASSERT_TRUE(writeFile(camera + L"cam_interface.real.dll", "someone else's"));
  const std::string before = readFile(camera + L"cam_interface.dll");
  r = runCtlIn(folder.dir(), {"record", "--out", narrowPath(folder.dir() + L"x.txt")}, {},
               distinctCamera);
  EXPECT_EQ(r.exitCode, 1u) << describe(r);
  EXPECT_NE(r.err.find("is not the recorder"), std::string::npos) << describe(r);
  EXPECT_EQ(readFile(camera + L"cam_interface.dll"), before);
  EXPECT_EQ(readFile(camera + L"cam_interface.real.dll"), "someone else's");
  EXPECT_FALSE(uvclq73::test::fileExists(folder.dir() + L"x.txt"));

  // An existing recording is never appended to.
  r = runCtlIn(folder.dir(), {"record", "--out", narrowPath(out)}, {}, distinctCamera);
  EXPECT_EQ(r.exitCode, 1u) << describe(r);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << describe(r);
}

}  // namespace
