// The benchmark's timing harness and the state its sections share: options,
// the side-by-side trials, the figures' report. Each --only section is one
// file (poller_bench.cpp, requests_bench.cpp, open_bench.cpp,
// runlog_bench.cpp) defining its members of Bench; a new figure is a new
// member there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_report.h"
#include "camsim.h"
#include "lq73_library.h"
#include "message_window.h"
#include "process_probe.h"
#include "stats.h"

namespace uvclq73::bench {

constexpr uint32_t kUsbId = CAMSIM_DEFAULT_USB_ID;  // the simulated camera's default model
constexpr double kRatioGoal = 1.10;
constexpr double kPollerCpuGoal = 0.05;  // percent of one core
constexpr double kPollPauseSeconds = 0.300;
constexpr const char *kLookedUp = "bare, looked up at every call";

struct Options {
  int trials = 15;
  unsigned seed = 7303;
  // GetThreadTimes counts 10 ms ticks under Wine: 30 s puts one tick
  // (0.033 %) below the goal.
  double cpuSeconds = 30;
  int latencySamples = 100;
  int periodSamples = 40;
  bool quick = false;
  std::string only;  // comma-separated sections; empty: all
  bool runs(const char *section) const {
    return only.empty() ||
           ("," + only + ",").find("," + std::string(section) + ",") != std::string::npos;
  }
};

Options parse(int argc, char **argv);
void progress(const char *what);
[[noreturn]] void fatal(const std::string &what);

template <class F>
double secondsPerCall(int iterations, F &&f) {
  int64_t start = qpcNow();
  for (int i = 0; i < iterations; ++i) f();
  return qpcSeconds(start, qpcNow()) / iterations;
}

// Per-trial seconds per call of each side; the sides take turns within every
// trial (A, B[, C], A, B[, C] ...), so drift of the machine hits all alike.
struct Sides {
  std::vector<double> a, b, c;
  double ratio() const { return median(a) / median(b); }
};

template <class FA, class FB, class FC, class Prep>
Sides alternate(int trials, int iterations, FA &&a, FB &&b, FC &&c, Prep &&prep) {
  Sides s;
  // One untimed round first: caches, lazy set-up, the sim's call log.
  prep();
  secondsPerCall(iterations, a);
  secondsPerCall(iterations, b);
  secondsPerCall(iterations, c);
  for (int t = 0; t < trials; ++t) {
    prep();
    s.a.push_back(secondsPerCall(iterations, a));
    s.b.push_back(secondsPerCall(iterations, b));
    s.c.push_back(secondsPerCall(iterations, c));
  }
  return s;
}

struct NoSide {
  void operator()() const {}
};
struct NoPrep {
  void operator()() const {}
};

struct Bench {
  Options opt;
  Report report;
  uvclq73::test::Lq73Library lib;
  std::wstring workDir;
  double requestSeconds = 0;  // one GetLEDValue, for the latency bound
  int failures = 0;           // calls that did not do their work
  std::vector<double> pendingLatency;
  double maxPollPeriod = 0;

  // Harness (harness.cpp).
  void check(bool good, const char *what);
  void ratioFigure(const std::string &name, const Sides &s, int iterations, const char *unitNote,
                   const char *cLabel);
  void costFigure(const std::string &name, const std::vector<double> &perCall, const char *note);
  void ensureLoaded();

  // poller: footprint, then CPU at rest, notification latency, event period.
  void footprintAndPoller();
  void imports();
  void pollerCpu(HANDLE poller, unsigned task);
  void latency(uvclq73::test::MessageWindow &window);
  void latencyFigure();
  void eventPeriod(uvclq73::test::MessageWindow &window);

  // requests: every request export against the bare call.
  void requests();
  // A request figure (goal: against the bare call through the entry point
  // kept) and the row against the lookup at every call.
  void requestFigures(const std::string &name, const Sides &s, int iterations, const char *unit);
  void attributeRequest(HMODULE cam, int32_t h);
  void roadRequest(HMODULE cam, int32_t h);

  // open: open and close against the bare load, open, close, free.
  void openClose();
  void attributeLoad(int n);

  // runlog: the library's record writer against a bare writer.
  void runLog();
  void attributeFileCalls(const wchar_t *record, DWORD bytes, int n);
};

}  // namespace uvclq73::bench
