// How check prints its report: a table for people, one JSON document for
// programs. Durations are the median and the worst of the row's calls.
#include <algorithm>
#include <cstdio>

#include "check.h"
#include "output.h"
#include "version.h"

namespace lq73ctl {
namespace {

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

double Worst(const std::vector<double> &samples) {
  return *std::max_element(samples.begin(), samples.end());
}

std::string Milliseconds(const std::vector<double> &samples, bool median) {
  if (samples.empty()) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ms", median ? Median(samples) : Worst(samples));
  return buf;
}

// The detail, then each box the row raised.
std::string Remarks(const CheckRow &row) {
  std::string text = row.detail;
  for (const std::string &box : row.boxes)
    text += (text.empty() ? "box: \"" : "; box: \"") + box + "\"";
  return text;
}

const char *JsonResult(CheckRow::Result result) {
  switch (result) {
    case CheckRow::Ok:
      return "ok";
    case CheckRow::Failed:
      return "failed";
    case CheckRow::Skipped:
      return "skipped";
    case CheckRow::NotRun:
      return "not-run";
  }
  return "?";
}

void PrintJson(const CheckReport &report, const LibraryVersion &library) {
  std::string rows = "[";
  for (const CheckRow &row : report.rows) {
    std::string boxes = "[";
    for (const std::string &box : row.boxes)
      boxes += (boxes.size() > 1 ? "," : "") + JsonString(box);
    JsonLine line;
    line.Text("operation", row.operation)
        .Text("result", JsonResult(row.result))
        .Text("detail", row.detail)
        .Raw("boxes", boxes + "]")
        .Number("runs", static_cast<int64_t>(row.samplesMs.size()));
    if (row.samplesMs.empty())
      line.Null("medianMs").Null("worstMs");
    else
      line.Decimal("medianMs", Median(row.samplesMs)).Decimal("worstMs", Worst(row.samplesMs));
    rows += (rows.size() > 1 ? "," : "") + line.str();
  }
  JsonLine document;
  document.Text("camera", report.camera)
      .Text("lq73ctl", ToolVersion())
      .Text("library", library.version)
      .Bool("ok", report.ok())
      .Raw("operations", rows + "]");
  Line("%s", document.str().c_str());
}

}  // namespace

void PrintCheck(const CheckReport &report, bool json) {
  const LibraryVersion library = LoadedLibraryVersion();
  if (json) {
    PrintJson(report, library);
    return;
  }
  Line("lq73ctl %s check of %s, UvcLq73.dll %s", ToolVersion(), report.camera.c_str(),
       library.version.empty() ? "(version unknown)" : library.version.c_str());
  Line("%-19s %-8s %11s %11s %5s  %s", "operation", "result", "median", "worst", "runs", "detail");
  std::vector<std::string> failed;
  size_t skipped = 0, notRun = 0;
  for (const CheckRow &row : report.rows) {
    const std::string remarks = Remarks(row);
    Line("%-19s %-8s %11s %11s %5lu%s%s", row.operation.c_str(), ResultName(row.result),
         Milliseconds(row.samplesMs, true).c_str(), Milliseconds(row.samplesMs, false).c_str(),
         static_cast<unsigned long>(row.samplesMs.size()), remarks.empty() ? "" : "  ",
         remarks.c_str());
    if (row.result == CheckRow::Failed) failed.push_back(row.operation);
    if (row.result == CheckRow::NotRun) ++notRun;
    if (row.result == CheckRow::Skipped) ++skipped;
  }
  if (failed.empty() && notRun == 0) {
    Line("everything worked (%lu skipped)", static_cast<unsigned long>(skipped));
    return;
  }
  std::string list;
  for (const std::string &name : failed) list += (list.empty() ? "" : ", ") + name;
  if (notRun > 0) list += (list.empty() ? "" : "; ") + std::to_string(notRun) + " not run";
  Line("did not work: %s", list.c_str());
}

}  // namespace lq73ctl
