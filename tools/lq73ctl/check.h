// check: what works on this camera. Every read, and every write that can be
// undone (the value is set back afterwards), a few times each; the sensor's
// power actions only when asked, since they change what the camera does.
// The camera is left as it was found and closed.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace uvclq73::ctl {

struct CheckRow {
  enum Result { kOk, kFailed, kSkipped, kNotRun };
  std::string operation;  // "read led", "write led", "sensor standby", ...
  Result result = kNotRun;
  std::string detail;              // the value read, what was written, why skipped
  std::vector<std::string> boxes;  // texts of the boxes it raised, each once
  std::vector<double> samplesMs;   // how long each run took: one call, or the 16 of a serial
};

struct CheckReport {
  std::string camera;  // as describeCamera says it
  std::vector<CheckRow> rows;
  bool ok() const;  // no row failed or was left unrun
};

CheckReport runCheck(const Options &options);

// The table, or with json one document.
void printCheck(const CheckReport &report, bool json);
const char *resultName(CheckRow::Result result);

}  // namespace uvclq73::ctl
