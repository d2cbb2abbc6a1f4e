// How check prints its report: a table for people, one JSON document for
// programs. Durations are the median and the worst of the row's calls.
#include <algorithm>
#include <cstdio>

#include "check.h"
#include "output.h"
#include "version.h"

namespace uvclq73::ctl {
namespace {

double medianOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

double worst(const std::vector<double> &samples) {
  return *std::max_element(samples.begin(), samples.end());
}

std::string milliseconds(const std::vector<double> &samples, bool median) {
  if (samples.empty()) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ms", median ? medianOf(samples) : worst(samples));
  return buf;
}

// The detail, then each box the row raised.
std::string remarksOf(const CheckRow &row) {
  std::string text = row.detail;
  for (const std::string &box : row.boxes)
    text += (text.empty() ? "box: \"" : "; box: \"") + box + "\"";
  return text;
}

const char *jsonResult(CheckRow::Result result) {
  switch (result) {
    case CheckRow::kOk:
      return "ok";
    case CheckRow::kFailed:
      return "failed";
    case CheckRow::kSkipped:
      return "skipped";
    case CheckRow::kNotRun:
      return "not-run";
  }
  return "?";
}

void printJson(const CheckReport &report, const LibraryVersion &library) {
  std::string rows = "[";
  for (const CheckRow &row : report.rows) {
    std::string boxes = "[";
    for (const std::string &box : row.boxes)
      boxes += (boxes.size() > 1 ? "," : "") + jsonString(box);
    JsonLine line;
    line.text("operation", row.operation)
        .text("result", jsonResult(row.result))
        .text("detail", row.detail)
        .raw("boxes", boxes + "]")
        .number("runs", static_cast<int64_t>(row.samplesMs.size()));
    if (row.samplesMs.empty())
      line.null("medianMs").null("worstMs");
    else
      line.decimal("medianMs", medianOf(row.samplesMs)).decimal("worstMs", worst(row.samplesMs));
    rows += (rows.size() > 1 ? "," : "") + line.str();
  }
  JsonLine document;
  document.text("camera", report.camera)
      .text("lq73ctl", toolVersion())
      .text("library", library.version)
      .boolean("ok", report.ok())
      .boolean("stopped", report.stopped)
      .raw("operations", rows + "]");
  printLine("%s", document.str().c_str());
}

}  // namespace

void printCheck(const CheckReport &report, bool json) {
  const LibraryVersion library = loadedLibraryVersion();
  if (json) {
    printJson(report, library);
    return;
  }
  printLine("lq73ctl %s check of %s, UvcLq73.dll %s", toolVersion(), report.camera.c_str(),
            library.version.empty() ? "(version unknown)" : library.version.c_str());
  printLine("%-19s %-8s %11s %11s %5s  %s", "operation", "result", "median", "worst", "runs",
            "detail");
  std::vector<std::string> failed;
  size_t skipped = 0, notRun = 0;
  for (const CheckRow &row : report.rows) {
    const std::string remarks = remarksOf(row);
    printLine("%-19s %-8s %11s %11s %5lu%s%s", row.operation.c_str(), resultName(row.result),
              milliseconds(row.samplesMs, true).c_str(), milliseconds(row.samplesMs, false).c_str(),
              static_cast<unsigned long>(row.samplesMs.size()), remarks.empty() ? "" : "  ",
              remarks.c_str());
    if (row.result == CheckRow::kFailed) failed.push_back(row.operation);
    if (row.result == CheckRow::kNotRun) ++notRun;
    if (row.result == CheckRow::kSkipped) ++skipped;
  }
  if (report.stopped) printLine("%s", "stopped by Ctrl+C");
  if (report.ok()) {
    printLine("everything worked (%lu skipped)", static_cast<unsigned long>(skipped));
    return;
  }
  std::string list;
  for (const std::string &name : failed) list += (list.empty() ? "" : ", ") + name;
  if (notRun > 0) list += (list.empty() ? "" : "; ") + std::to_string(notRun) + " not run";
  printLine("did not work: %s", list.empty() ? "ended early" : list.c_str());
}

}  // namespace uvclq73::ctl
