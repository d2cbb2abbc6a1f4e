#include "check.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "boxes.h"
#include "camera.h"
#include "interrupt.h"

namespace uvclq73::ctl {
namespace {

constexpr int kReadSamples = 5;
constexpr int kWriteRounds = 3;
constexpr int kSensorRounds = 2;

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

// Reads a few times; the first value read is kept in `found`.
CheckRow readRow(const char *operation, const Read &read, std::optional<std::string> &found) {
  CheckRow row;
  row.operation = operation;
  row.result = CheckRow::kOk;
  int failures = 0;
  for (int i = 0; i < kReadSamples; ++i) {
    bool boxed = false;
    std::optional<std::string> value = timed(row, boxed, read);
    if (boxed || !value) {
      ++failures;
      continue;
    }
    if (!found) found = value;
  }
  row.detail = found ? *found : "unreadable";
  if (failures > 0) {
    row.result = CheckRow::kFailed;
    row.detail +=
        "; " + std::to_string(failures) + " of " + std::to_string(kReadSamples) + " reads failed";
  }
  return row;
}

// Writes the test value, reads it back, writes the original back and reads
// that back, a few rounds; the first failure ends it, with the original
// written back once more.
CheckRow writeRow(const char *operation, const std::optional<std::string> &original,
                  const std::string &testValue, const std::function<bool()> &setTest,
                  const std::function<bool()> &setBack, const Read &readBack) {
  CheckRow row;
  row.operation = operation;
  if (!original) {
    row.result = CheckRow::kSkipped;
    row.detail = "the value could not be read, so it could not be set back";
    return row;
  }
  row.result = CheckRow::kOk;
  for (int round = 0; round < kWriteRounds && row.result == CheckRow::kOk; ++round) {
    bool boxed = false;
    if (!timed(row, boxed, setTest) || boxed) {
      fail(row, "setting " + testValue + " failed");
    } else {
      const std::optional<std::string> got = untimed(row, readBack);
      if (got != testValue)
        fail(row, "set " + testValue + ", read back " + got.value_or("nothing"));
    }
    if (!timed(row, boxed, setBack) || boxed) {
      fail(row, "setting " + *original + " back failed");
      continue;
    }
    const std::optional<std::string> got = untimed(row, readBack);
    if (got != *original)
      fail(row, "set back " + *original + ", read back " + got.value_or("nothing"));
  }
  if (row.result == CheckRow::kOk)
    row.detail = "set " + testValue + " and back to " + *original + ", each read back";
  return row;
}

// An action and the one that undoes it, a few rounds: a row for each.
std::pair<CheckRow, CheckRow> actionPair(const char *first, const std::function<bool()> &doIt,
                                         const char *second, const std::function<bool()> &undoIt) {
  std::pair<CheckRow, CheckRow> rows;
  rows.first.operation = first;
  rows.second.operation = second;
  rows.first.result = rows.second.result = CheckRow::kOk;
  for (int round = 0; round < kSensorRounds; ++round) {
    bool boxed = false;
    if (!timed(rows.first, boxed, doIt) || boxed) fail(rows.first, "failed");
    // Undone whatever the first did, so the camera ends as it was.
    if (!timed(rows.second, boxed, undoIt) || boxed) fail(rows.second, "failed");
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

std::string number(long long value) { return std::to_string(value); }

std::optional<std::string> ledText(const uvclq73::Camera &camera) {
  const std::optional<uvclq73::LedLevel> led = camera.ledLevel();
  if (!led || !led->valid) return std::nullopt;
  return number(led->level);
}

std::optional<std::string> exposureText(const uvclq73::Camera &camera) {
  const std::optional<uvclq73::Exposure> exposure = camera.exposure();
  if (!exposure) return std::nullopt;
  return number(exposure->value) + " " + exposureModeName(exposure->mode);
}

}  // namespace

bool CheckReport::ok() const {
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

CheckReport runCheck(const Options &o) {
  CheckReport report;
  report.camera = describeCamera(o.camera);

  CheckRow open;
  open.operation = "open";
  bool boxed = false;
  uvclq73::Camera camera = timed(open, boxed, [&] { return openCamera(o.camera); });
  open.result = camera ? CheckRow::kOk : CheckRow::kFailed;
  if (!camera) open.detail = "the camera did not open";
  report.rows.push_back(open);

  // What was found, to write back and to compare with at the end.
  std::optional<std::string> serial, led, userActive, exposure, standby;
  std::optional<uvclq73::Exposure> exposureFound;
  std::optional<uint32_t> standbyFound;
  std::optional<int32_t> ledFound;

  using Step = std::function<std::vector<CheckRow>()>;
  std::vector<std::pair<std::vector<const char *>, Step>> steps;
  auto one = [](CheckRow row) { return std::vector<CheckRow>{std::move(row)}; };

  steps.push_back(
      {{"read serial"}, [&] {
         return one(readRow(
             "read serial", [&] { return std::optional(printableSerial(camera)); }, serial));
       }});
  steps.push_back({{"read led"}, [&] {
                     return one(readRow(
                         "read led",
                         [&]() -> std::optional<std::string> {
                           const std::optional<uvclq73::LedLevel> level = camera.ledLevel();
                           if (!level || !level->valid) return std::nullopt;
                           if (!ledFound) ledFound = level->level;
                           return number(level->level);
                         },
                         led));
                   }});
  steps.push_back({{"read user-active"}, [&] {
                     return one(readRow(
                         "read user-active",
                         [&] { return std::optional(number(camera.userActive())); }, userActive));
                   }});
  steps.push_back({{"read exposure"}, [&] {
                     return one(readRow(
                         "read exposure",
                         [&]() -> std::optional<std::string> {
                           const std::optional<uvclq73::Exposure> e = camera.exposure();
                           if (!e) return std::nullopt;
                           if (!exposureFound) exposureFound = e;
                           return number(e->value) + " " + exposureModeName(e->mode);
                         },
                         exposure));
                   }});
  steps.push_back({{"read standby-time"}, [&] {
                     return one(readRow(
                         "read standby-time",
                         [&] {
                           const uint32_t time = camera.standbyTime();
                           if (!standbyFound) standbyFound = time;
                           return std::optional(number(time));
                         },
                         standby));
                   }});

  steps.push_back({{"write led"}, [&] {
                     const int32_t was = ledFound.value_or(0);
                     const int32_t test = was < 6 ? was + 1 : was - 1;
                     return one(writeRow(
                         "write led", led, number(test),
                         [&camera, test] { return camera.setLedLevel(test); },
                         [&camera, was] { return camera.setLedLevel(was); },
                         [&camera] { return ledText(camera); }));
                   }});
  steps.push_back({{"write exposure"}, [&] {
                     if (exposureFound && exposureFound->mode == uvclq73::ExposureMode::Unknown)
                       return one(skippedRow("write exposure",
                                             "the camera's mode is neither manual nor auto, so "
                                             "it could not be set back"));
                     const uvclq73::Exposure was = exposureFound.value_or(uvclq73::Exposure{});
                     uvclq73::Exposure test = was;
                     test.value = was.value < INT32_MAX ? was.value + 1 : was.value - 1;
                     return one(writeRow(
                         "write exposure", exposure,
                         number(test.value) + " " + exposureModeName(test.mode),
                         [&camera, test] { return camera.setExposure(test.value, test.mode); },
                         [&camera, was] { return camera.setExposure(was.value, was.mode); },
                         [&camera] { return exposureText(camera); }));
                   }});
  steps.push_back(
      {{"write standby-time"}, [&] {
         const uint32_t was = standbyFound.value_or(0);
         const uint32_t test = was < UINT32_MAX ? was + 1 : was - 1;
         return one(writeRow(
             "write standby-time", standby, number(test),
             [&camera, test] { return camera.setStandbyTime(test); },
             [&camera, was] { return camera.setStandbyTime(was); },
             [&camera]() -> std::optional<std::string> { return number(camera.standbyTime()); }));
       }});

  steps.push_back(
      {{"af"}, [&] {
         return one(
             skippedRow("af", "a focus run moves the lens and cannot be undone: try 'lq73ctl af'"));
       }});
  steps.push_back({{"setting"}, [&] {
                     return one(skippedRow("setting",
                                           "the camera does not report its setting mode, so it "
                                           "could not be set back: try 'lq73ctl setting N'"));
                   }});
  const std::vector<const char *> sensorRows = {"sensor standby", "sensor resume", "sensor close",
                                                "sensor open"};
  steps.push_back({sensorRows, [&] {
                     std::vector<CheckRow> rows;
                     if (!o.checkSensor) {
                       for (const char *name : sensorRows)
                         rows.push_back(skippedRow(
                             name, "changes what the camera does: run 'lq73ctl check --sensor'"));
                       return rows;
                     }
                     // Each pair ends where the camera normally is: resumed, open.
                     using uvclq73::SensorAction;
                     auto act = [&camera](SensorAction a) {
                       return [&camera, a] { return camera.sensor(a); };
                     };
                     auto standbyPair = actionPair("sensor standby", act(SensorAction::Standby),
                                                   "sensor resume", act(SensorAction::Resume));
                     auto powerPair = actionPair("sensor close", act(SensorAction::Close),
                                                 "sensor open", act(SensorAction::Open));
                     return std::vector<CheckRow>{standbyPair.first, standbyPair.second,
                                                  powerPair.first, powerPair.second};
                   }});

  steps.push_back(
      {{"camera as found"}, [&] {
         CheckRow row;
         row.operation = "camera as found";
         row.result = CheckRow::kOk;
         const std::pair<const char *, std::pair<std::optional<std::string>, Read>> values[] = {
             {"led", {led, [&] { return ledText(camera); }}},
             {"exposure", {exposure, [&] { return exposureText(camera); }}},
             {"standby-time",
              {standby,
               [&]() -> std::optional<std::string> { return number(camera.standbyTime()); }}},
         };
         std::string same;
         for (const auto &value : values) {
           const std::optional<std::string> &was = value.second.first;
           if (!was) continue;
           const std::optional<std::string> now = untimed(row, value.second.second);
           if (now != was)
             fail(row,
                  std::string(value.first) + " is " + now.value_or("unreadable") + ", was " + *was);
           same += std::string(same.empty() ? "" : ", ") + value.first + " " + *was;
         }
         if (row.result == CheckRow::kOk)
           row.detail = same.empty() ? "nothing could be read to compare" : same;
         return one(row);
       }});

  for (auto &step : steps) {
    if (!camera || interrupted()) {
      for (const char *name : step.first) {
        CheckRow row;
        row.operation = name;
        row.detail = camera ? "stopped by Ctrl+C" : "the camera did not open";
        report.rows.push_back(row);
      }
      continue;
    }
    for (CheckRow &row : step.second()) report.rows.push_back(std::move(row));
  }

  CheckRow close;
  close.operation = "close";
  const bool closed = timed(close, boxed, [&] { return camera.close(); });
  close.result = closed && !boxed ? CheckRow::kOk : CheckRow::kFailed;
  report.rows.push_back(close);
  return report;
}

}  // namespace uvclq73::ctl
