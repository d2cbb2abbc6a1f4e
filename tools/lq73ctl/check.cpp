#include "check.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "boxes.h"
#include "camera.h"
#include "check_settings.h"
#include "interface_diagnosis.h"
#include "interrupt.h"
#include "output.h"

namespace uvclq73::ctl {
namespace {

constexpr int kReadSamples = 5;
constexpr int kWriteRounds = 3;
constexpr int kSensorRounds = 2;
// After a Ctrl+C the thread that runs check gets this long to put back what
// it changed and close the camera by itself; after that another thread does
// it beside a request that has not come back.
constexpr DWORD kRescueAfterMs = 1000;
// Of the stop bound, what printing the report and ending may take.
constexpr DWORD kEndingMs = 500;

// Every row of the report, in order.
const char *const kRowNames[] = {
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
constexpr size_t kRows = std::size(kRowNames);
constexpr size_t kAsFoundRow = kRows - 2;
constexpr size_t kCloseRow = kRows - 1;

const char kStopped[] = "stopped by Ctrl+C";

double nowMs() {
  static const double ticksPerMs = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticksPerMs;
}

bool stopping() { return interrupted(); }

// Adds the boxes raised since `before` to the row, each text once; true when
// there was one.
bool takeBoxes(CheckRow &row, size_t before) {
  const std::vector<std::string> raised = boxesSince(before);
  for (const std::string &box : raised)
    if (std::find(row.boxes.begin(), row.boxes.end(), box) == row.boxes.end())
      row.boxes.push_back(box);
  return !raised.empty();
}

// One library call, timed; boxed tells whether it raised a box.
template <typename Call>
auto timed(CheckRow &row, bool &boxed, Call call) -> decltype(call()) {
  const size_t before = boxCount();
  const double start = nowMs();
  auto result = call();
  row.samplesMs.push_back(nowMs() - start);
  boxed = takeBoxes(row, before);
  return result;
}

// A read as text, or nothing when it failed.
using Read = std::function<std::optional<std::string>()>;

// A read that raised a box failed, whatever it returned: some values cannot
// tell a failure apart otherwise.
std::optional<std::string> untimed(CheckRow &row, const Read &read) {
  const size_t before = boxCount();
  std::optional<std::string> value = read();
  if (takeBoxes(row, before)) return std::nullopt;
  return value;
}

void fail(CheckRow &row, const std::string &why) {
  row.result = CheckRow::kFailed;
  if (row.detail.empty()) row.detail = why;
}

// A row cut short by Ctrl+C: not run, unless it failed already.
void stopped(CheckRow &row) {
  if (row.result == CheckRow::kFailed) return;
  row.result = CheckRow::kNotRun;
  row.detail = kStopped;
}

std::string number(long long value) { return std::to_string(value); }

std::string times(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// What the ledger says of a setting not as found ("led is 6, was 5").
std::string changeText(const Ledger &ledger, const Setting &s) {
  for (const Change &c : ledger.changes())
    if (c.name == s.name) return c.text();
  return s.name + " is unreadable, was " + s.found;
}

// Everything the threads of one check share. Never freed while a request
// may still be inside the camera.
struct CheckRun {
  explicit CheckRun(const Options &o) : options(o) {}
  const Options options;
  Ledger ledger;
  std::atomic<bool> opened{false};
  std::optional<uvclq73::Camera> camera;

  std::mutex mutex;            // guards what follows; never held over a request
  std::vector<CheckRow> rows;  // those finished, in the order of kRowNames
  std::vector<std::string> leftChanged;

  std::mutex closeMutex;  // one close, by whichever thread comes first
  bool closeTried = false;
  CheckRow closeRow;

  void push(CheckRow row) {
    std::lock_guard<std::mutex> lock(mutex);
    rows.push_back(std::move(row));
  }
};

std::atomic<CheckRun *> gRun{nullptr};

// Reads a few times; the first value a read returned without a failure is
// kept in `found`, and any failed read fails the row.
template <typename T>
CheckRow readRow(const char *operation, const std::function<std::optional<T>()> &read,
                 const std::function<std::string(const T &)> &show, std::optional<T> &found) {
  CheckRow row;
  row.operation = operation;
  row.result = CheckRow::kOk;
  int failures = 0;
  for (int i = 0; i < kReadSamples; ++i) {
    if (stopping()) {
      stopped(row);
      return row;
    }
    bool boxed = false;
    std::optional<T> value = timed(row, boxed, read);
    if (boxed || !value) {
      ++failures;
      continue;
    }
    if (!found) found = value;
  }
  row.detail = found ? show(*found) : "unreadable";
  if (failures > 0) {
    row.result = CheckRow::kFailed;
    row.detail +=
        "; " + std::to_string(failures) + " of " + std::to_string(kReadSamples) + " reads failed";
  }
  return row;
}

// Writes the test value, reads it back, then puts the value found back
// (with retries) and reads that back, a few rounds. The first failure ends
// the row; a value that could not be put back is left as the ledger knows it.
CheckRow writeRow(CheckRun &run, const char *operation, size_t setting,
                  const std::string &testValue, const std::function<bool()> &setTest) {
  CheckRow row;
  row.operation = operation;
  row.result = CheckRow::kOk;
  Ledger &ledger = run.ledger;
  const Setting s = ledger.setting(setting);
  for (int round = 0; round < kWriteRounds && row.result == CheckRow::kOk; ++round) {
    if (stopping()) {
      stopped(row);
      break;
    }
    ledger.mayBe(setting, testValue);
    bool boxed = false;
    if (!timed(row, boxed, setTest) || boxed) {
      fail(row, "setting " + testValue + " failed");
    } else {
      const std::optional<std::string> got = untimed(row, s.read);
      if (got) ledger.is(setting, *got);
      if (got != testValue)
        fail(row, "set " + testValue + ", read back " + got.value_or("nothing"));
    }
    std::optional<std::string> seen;
    const int attempts = putBackWithRetries([&] {
      bool writeBoxed = false;
      if (!timed(row, writeBoxed, s.write) || writeBoxed) return false;
      seen = untimed(row, s.read);
      if (seen) ledger.is(setting, *seen);
      return seen == s.found;
    });
    if (attempts == 1) continue;
    if (attempts > 1) {
      fail(row, "setting " + s.found + " back failed " + times(attempts - 1) + ", then worked");
      continue;
    }
    row.result = CheckRow::kFailed;
    row.detail = "could not set " + s.found + " back (" + times(kPutBackAttempts) +
                 " tried): " + changeText(ledger, s);
  }
  if (row.result == CheckRow::kOk)
    row.detail = "set " + testValue + " and back to " + s.found + ", each read back";
  return row;
}

// A sensor action and the one that undoes it, a few rounds: a row for each.
// The sensor's state cannot be read: what the undo reports is what check
// knows.
std::pair<CheckRow, CheckRow> actionPair(CheckRun &run, size_t setting, const char *first,
                                         const std::string &done, const std::function<bool()> &doIt,
                                         const char *second) {
  Ledger &ledger = run.ledger;
  const Setting s = ledger.setting(setting);
  std::pair<CheckRow, CheckRow> rows;
  rows.first.operation = first;
  rows.second.operation = second;
  rows.first.result = rows.second.result = CheckRow::kOk;
  for (int round = 0; round < kSensorRounds; ++round) {
    if (stopping()) {
      stopped(rows.first);
      stopped(rows.second);
      break;
    }
    ledger.mayBe(setting, done);
    bool boxed = false;
    if (!timed(rows.first, boxed, doIt) || boxed)
      fail(rows.first, "failed");
    else
      ledger.is(setting, done);
    // Undone whatever the first did, so the camera ends as it was.
    const int attempts = putBackWithRetries([&] {
      bool undoBoxed = false;
      return timed(rows.second, undoBoxed, s.write) && !undoBoxed;
    });
    if (attempts > 0) ledger.asFound(setting);
    if (attempts == 1) continue;
    if (attempts > 1) {
      fail(rows.second, "failed " + times(attempts - 1) + ", then worked");
      continue;
    }
    rows.second.result = CheckRow::kFailed;
    rows.second.detail = "failed " + times(kPutBackAttempts) + ": " + changeText(ledger, s);
    break;
  }
  return rows;
}

CheckRow skippedRow(const char *operation, const char *why) {
  CheckRow row;
  row.operation = operation;
  row.result = CheckRow::kSkipped;
  row.detail = why;
  return row;
}

CheckRow notRunRow(size_t index, const std::string &why) {
  CheckRow row;
  row.operation = kRowNames[index];
  row.result = CheckRow::kNotRun;
  row.detail = why;
  return row;
}

std::string exposureName(const uvclq73::Exposure &e) {
  return number(e.value) + " " + exposureModeName(e.mode);
}

// Compares every setting check touched with what it found; one that differs
// is put back once more (with retries), and named when it stays changed.
CheckRow asFoundRow(CheckRun &run, std::vector<std::string> &leftChanged) {
  CheckRow row;
  row.operation = "camera as found";
  row.result = CheckRow::kOk;
  Ledger &ledger = run.ledger;
  std::string same, differ;
  for (size_t i = 0; i < ledger.size(); ++i) {
    const Setting s = ledger.setting(i);
    std::optional<std::string> now;
    if (s.read) now = untimed(row, s.read);
    const bool asFound = s.read ? now == s.found : !ledger.changed(i);
    if (!asFound) {
      if (now) ledger.is(i, *now);
      if (!ledger.putBack(i)) {
        const std::string text = changeText(ledger, s);
        differ += (differ.empty() ? "" : "; ") + text;
        leftChanged.push_back(text);
        continue;
      }
    }
    ledger.asFound(i);
    same += (same.empty() ? "" : ", ") + s.name + " " + s.found;
  }
  if (!differ.empty()) {
    row.result = CheckRow::kFailed;
    row.detail = differ;
  } else {
    row.detail = same.empty() ? "nothing could be read to compare" : same;
  }
  return row;
}

// Closes the camera once, whichever thread comes first; the row of that
// close.
CheckRow closeOnce(CheckRun &run) {
  std::lock_guard<std::mutex> lock(run.closeMutex);
  if (!run.closeTried) {
    run.closeTried = true;
    CheckRow &close = run.closeRow;
    close.operation = "close";
    bool boxed = false;
    const bool closed = !run.camera || timed(close, boxed, [&] { return run.camera->close(); });
    close.result = closed && !boxed ? CheckRow::kOk : CheckRow::kFailed;
  }
  return run.closeRow;
}

void runSteps(CheckRun &run) {
  const Options &o = run.options;
  CheckRow interface;
  interface.operation = kRowNames[0];
  InterfaceDiagnosis diagnosis = diagnoseInterface(false);

  CheckRow open;
  open.operation = "open";
  bool boxed = false;
  run.camera.emplace(timed(open, boxed, [&] { return openCamera(o.camera); }));
  uvclq73::Camera &camera = *run.camera;
  open.result = camera ? CheckRow::kOk : CheckRow::kFailed;
  if (!camera) {
    open.detail = "the camera did not open";
    if (std::find(open.boxes.begin(), open.boxes.end(), kNoInterfaceBox) != open.boxes.end())
      diagnosis = diagnoseInterface(true);
  }
  interface.result = diagnosis.ok ? CheckRow::kOk : CheckRow::kFailed;
  interface.detail = diagnosis.text;
  run.push(interface);
  run.push(open);
  if (!camera) {
    for (size_t i = run.rows.size(); i <= kAsFoundRow; ++i)
      run.push(notRunRow(i, "the camera did not open"));
    run.push(closeOnce(run));
    return;
  }
  run.opened = true;

  // What was found: only a read that worked gives a value to write back.
  std::optional<std::string> serial;
  std::optional<int32_t> led;
  std::optional<int> userActive;
  std::optional<uvclq73::Exposure> exposure;
  std::optional<uint32_t> standby;
  const std::function<std::string(const int32_t &)> showInt = [](const int32_t &v) {
    return number(v);
  };

  using Step = std::function<std::vector<CheckRow>()>;
  std::vector<Step> steps;
  auto one = [](CheckRow row) { return std::vector<CheckRow>{std::move(row)}; };

  steps.push_back([&] {
    return one(readRow<std::string>(
        "read serial", [&] { return std::optional(printableSerial(camera)); },
        [](const std::string &v) { return v; }, serial));
  });
  steps.push_back([&] {
    return one(readRow<int32_t>(
        "read led",
        [&]() -> std::optional<int32_t> {
          const std::optional<uvclq73::LedLevel> level = camera.ledLevel();
          if (!level || !level->valid) return std::nullopt;
          return level->level;
        },
        showInt, led));
  });
  steps.push_back([&] {
    return one(readRow<int>(
        "read user-active", [&] { return std::optional<int>(camera.userActive()); },
        [](const int &v) { return number(v); }, userActive));
  });
  steps.push_back([&] {
    return one(readRow<uvclq73::Exposure>(
        "read exposure", [&] { return camera.exposure(); }, exposureName, exposure));
  });
  steps.push_back([&] {
    return one(readRow<uint32_t>(
        "read standby-time", [&] { return std::optional<uint32_t>(camera.standbyTime()); },
        [](const uint32_t &v) { return number(v); }, standby));
  });

  const Read ledNow = [&camera]() -> std::optional<std::string> {
    const std::optional<uvclq73::LedLevel> level = camera.ledLevel();
    if (!level || !level->valid) return std::nullopt;
    return number(level->level);
  };
  const Read exposureNow = [&camera]() -> std::optional<std::string> {
    const std::optional<uvclq73::Exposure> e = camera.exposure();
    if (!e) return std::nullopt;
    return exposureName(*e);
  };
  const Read standbyNow = [&camera]() -> std::optional<std::string> {
    return number(camera.standbyTime());
  };
  const char *const unread = "the value could not be read, so it could not be set back";

  steps.push_back([&] {
    if (!led) return one(skippedRow("write led", unread));
    const int32_t was = *led;
    // Levels 0..6: the top one is tested one below.
    const int32_t test = was < 6 ? was + 1 : was - 1;
    const size_t i = run.ledger.add(
        {"led", number(was), [&camera, was] { return camera.setLedLevel(was); }, ledNow});
    return one(writeRow(run, "write led", i, number(test),
                        [&camera, test] { return camera.setLedLevel(test); }));
  });
  steps.push_back([&] {
    if (!exposure) return one(skippedRow("write exposure", unread));
    if (exposure->mode == uvclq73::ExposureMode::Unknown)
      return one(skippedRow("write exposure",
                            "the camera's mode is neither manual nor auto, so it could not be "
                            "set back"));
    const uvclq73::Exposure was = *exposure;
    uvclq73::Exposure test = was;
    test.value = was.value < INT32_MAX ? was.value + 1 : was.value - 1;
    const size_t i = run.ledger.add(
        {"exposure", exposureName(was),
         [&camera, was] { return camera.setExposure(was.value, was.mode); }, exposureNow});
    return one(writeRow(run, "write exposure", i, exposureName(test),
                        [&camera, test] { return camera.setExposure(test.value, test.mode); }));
  });
  steps.push_back([&] {
    if (!standby) return one(skippedRow("write standby-time", unread));
    const uint32_t was = *standby;
    const uint32_t test = was < UINT32_MAX ? was + 1 : was - 1;
    const size_t i =
        run.ledger.add({"standby-time", number(was),
                        [&camera, was] { return camera.setStandbyTime(was); }, standbyNow});
    return one(writeRow(run, "write standby-time", i, number(test),
                        [&camera, test] { return camera.setStandbyTime(test); }));
  });

  steps.push_back([&] {
    return one(
        skippedRow("af", "a focus run moves the lens and cannot be undone: try 'lq73ctl af'"));
  });
  steps.push_back([&] {
    return one(skippedRow("setting",
                          "the camera does not report its setting mode, so it could not be set "
                          "back: try 'lq73ctl setting N'"));
  });
  steps.push_back([&] {
    const char *sensorRows[] = {"sensor standby", "sensor resume", "sensor close", "sensor open"};
    std::vector<CheckRow> rows;
    if (!o.checkSensor) {
      for (const char *name : sensorRows)
        rows.push_back(
            skippedRow(name, "changes what the camera does: run 'lq73ctl check --sensor'"));
      return rows;
    }
    // The sensor's state cannot be read: check takes it as a camera's
    // normally is, resumed and open, and ends it so.
    using uvclq73::SensorAction;
    auto act = [&camera](SensorAction a) { return [&camera, a] { return camera.sensor(a); }; };
    const size_t state =
        run.ledger.add({"sensor state", "resumed", act(SensorAction::Resume), nullptr});
    const size_t power = run.ledger.add({"sensor", "open", act(SensorAction::Open), nullptr});
    auto standbyPair = actionPair(run, state, "sensor standby", "in standby",
                                  act(SensorAction::Standby), "sensor resume");
    auto powerPair =
        actionPair(run, power, "sensor close", "closed", act(SensorAction::Close), "sensor open");
    return std::vector<CheckRow>{standbyPair.first, standbyPair.second, powerPair.first,
                                 powerPair.second};
  });

  for (const Step &step : steps) {
    if (stopping()) break;
    for (CheckRow &row : step()) run.push(std::move(row));
  }
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    for (size_t i = run.rows.size(); i < kAsFoundRow; ++i)
      run.rows.push_back(notRunRow(i, kStopped));
  }
  std::vector<std::string> leftChanged;
  CheckRow asFound = asFoundRow(run, leftChanged);
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.leftChanged = leftChanged;
    run.rows.push_back(std::move(asFound));
  }
  run.push(closeOnce(run));
}

DWORD WINAPI stepsThread(void *run) {
  runSteps(*static_cast<CheckRun *>(run));
  return 0;
}

// After a Ctrl+C, beside a request that has not come back: puts back what
// may be changed and closes the camera.
DWORD WINAPI rescueThread(void *param) {
  CheckRun &run = *static_cast<CheckRun *>(param);
  if (!run.opened) return 0;
  for (size_t i = 0; i < run.ledger.size(); ++i)
    if (run.ledger.changed(i)) run.ledger.putBack(i);
  closeOnce(run);
  return 0;
}

// The report as it stands, the rows the steps' thread has not finished
// made up from what check knows.
CheckReport reportOf(CheckRun &run, bool stuck) {
  CheckReport report;
  report.camera = describeCamera(run.options.camera);
  report.stopped = interrupted();
  std::lock_guard<std::mutex> lock(run.mutex);
  report.rows = run.rows;
  report.leftChanged = run.leftChanged;
  if (!stuck) return report;
  const size_t done = report.rows.size();
  for (size_t i = done; i < kAsFoundRow; ++i)
    report.rows.push_back(notRunRow(
        i, i == done ? std::string(kStopped) + " while a request did not come back" : kStopped));
  if (done <= kAsFoundRow) {
    CheckRow asFound;
    asFound.operation = kRowNames[kAsFoundRow];
    asFound.result = CheckRow::kOk;
    for (const Change &c : run.ledger.changes()) {
      asFound.result = CheckRow::kFailed;
      asFound.detail += (asFound.detail.empty() ? "" : "; ") + c.text();
      report.leftChanged.push_back(c.text());
    }
    asFound.detail = asFound.result == CheckRow::kOk
                         ? "nothing check changed is left changed"
                         : asFound.detail + " (putting it back did not come back)";
    report.rows.push_back(asFound);
  }
  if (report.rows.size() <= kCloseRow) {
    std::unique_lock<std::mutex> closing(run.closeMutex, std::try_to_lock);
    if (closing.owns_lock() && run.closeTried)
      report.rows.push_back(run.closeRow);
    else
      report.rows.push_back(notRunRow(kCloseRow, "the close did not come back"));
  }
  return report;
}

// A second Ctrl+C: says what may still be changed and ends at once.
void endAtOnce() {
  errorLine("ended at once by a second Ctrl+C");
  if (CheckRun *run = gRun.load())
    for (const Change &c : run->ledger.changes())
      errorLine("check may have left the camera changed: %s", c.text().c_str());
  markFinished();
  std::fflush(nullptr);
  ExitProcess(kExitFailed);
}

}  // namespace

bool CheckReport::ok() const {
  if (stopped || !leftChanged.empty()) return false;
  for (const CheckRow &row : rows)
    if (row.result == CheckRow::kFailed || row.result == CheckRow::kNotRun) return false;
  return true;
}

const char *resultName(CheckRow::Result result) {
  switch (result) {
    case CheckRow::kOk:
      return "ok";
    case CheckRow::kFailed:
      return "FAILED";
    case CheckRow::kSkipped:
      return "skipped";
    case CheckRow::kNotRun:
      return "not run";
  }
  return "?";
}

CheckReport runCheckToItsEnd(const Options &o, bool &stuck) {
  // Never freed: the threads that may still use it end with the process.
  auto *run = new CheckRun(o);
  gRun.store(run);
  onSecondInterrupt(endAtOnce);
  stuck = false;
  HANDLE steps = CreateThread(nullptr, 0, stepsThread, run, 0, nullptr);
  if (steps == nullptr) {
    errorLine("cannot start check's thread: Windows error %lu", GetLastError());
    CheckReport failed;
    failed.stopped = true;  // nothing ran: never ok
    return failed;
  }
  const HANDLE waits[2] = {steps, interruptEvent()};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    const ULONGLONG stopAt = GetTickCount64();
    errorLine("stopping: putting back what check changed (Ctrl+C again ends at once)");
    if (WaitForSingleObject(steps, kRescueAfterMs) != WAIT_OBJECT_0) {
      HANDLE rescue = CreateThread(nullptr, 0, rescueThread, run, 0, nullptr);
      const ULONGLONG end = stopAt + kStopBoundMs - kEndingMs;
      const ULONGLONG now = GetTickCount64();
      const DWORD left = now < end ? static_cast<DWORD>(end - now) : 0;
      const HANDLE both[2] = {steps, rescue};
      WaitForMultipleObjects(rescue != nullptr ? 2 : 1, both, FALSE, left);
      stuck = WaitForSingleObject(steps, 0) != WAIT_OBJECT_0;
    }
  }
  const CheckReport report = reportOf(*run, stuck);
  // run stays: a second Ctrl+C may still read it until the process ends.
  if (!stuck) CloseHandle(steps);
  return report;
}

void endIfStuck(bool stuck, int status) {
  if (!stuck) return;
  // A request is still inside the camera: ending the process is all that
  // is left, without waiting for it.
  errorLine("a request did not come back; ending without it");
  markFinished();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}

int runCheckCommand(const Options &o) {
  bool stuck = false;
  const CheckReport report = runCheckToItsEnd(o, stuck);
  printCheck(report, o.json);
  for (const std::string &change : report.leftChanged)
    errorLine("check left the camera changed: %s", change.c_str());
  const int status = report.ok() ? kExitOk : kExitFailed;
  endIfStuck(stuck, status);
  return status;
}

}  // namespace uvclq73::ctl
