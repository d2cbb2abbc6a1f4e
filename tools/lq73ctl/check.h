// check: what works on this camera. Every read, and every write that can be
// undone (the value is set back afterwards), a few times each; the sensor's
// power actions only when asked, since they change what the camera does.
// The camera is left as it was found and closed, or check says which
// setting it could not put back.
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
  bool stopped = false;                  // ended early by Ctrl+C
  std::vector<std::string> leftChanged;  // "led is 6, was 5": not put back
  bool ok() const;                       // no row failed or was left unrun
};

// The camera work runs on a thread of its own, so that a Ctrl+C ends check
// within kStopBoundMs even when a request never comes back. Prints the
// report; returns the exit status (or ends the process itself while a
// request is still inside the camera).
int runCheckCommand(const Options &options);

// The check of runCheckCommand without its output: the report, and stuck
// when a request was still inside the camera at the end (the caller then
// prints what it has and calls endIfStuck).
CheckReport runCheckToItsEnd(const Options &options, bool &stuck);
// Ends the process with status at once when stuck; returns otherwise.
void endIfStuck(bool stuck, int status);

// After a Ctrl+C, check ends at most this long after it (having tried to put
// back what it changed), whatever the camera does.
constexpr unsigned kStopBoundMs = 8000;

// The table, or with json one document.
void printCheck(const CheckReport &report, bool json);
const char *resultName(CheckRow::Result result);

}  // namespace uvclq73::ctl
