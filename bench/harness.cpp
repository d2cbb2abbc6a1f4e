/*
 * Reads the command line into options and turns timing samples into report figures. Sections pass
 * in seconds per call for each trial; the medians go into the shared report, with a goal only
 * where two sides are compared. Failed calls are counted as the run goes on, while an error that
 * leaves nothing to measure ends the process.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>

namespace uvclq73::bench {

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value so the loop does not take it for an option. A missing value reads as
    // "0", so a trailing --trials gives 0, which is raised to 3 below.
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : "0"; };
    if (a == "--quick") {
      o.quick = true;
      // Options apply in order: "--quick --trials 9" runs 9 trials, "--trials 9 --quick" runs 5.
      o.trials = 5;
      o.cpuSeconds = 10;
      o.latencySamples = 30;
      o.periodSamples = 10;
    } else if (a == "--trials") {
      o.trials = atoi(next());
    } else if (a == "--seed") {
      // Base 0 also takes hexadecimal: 0x10 is 16.
      o.seed = static_cast<unsigned>(strtoul(next(), nullptr, 0));
    } else if (a == "--cpu-seconds") {
      o.cpuSeconds = atof(next());
    } else if (a == "--latency-samples") {
      o.latencySamples = atoi(next());
    } else if (a == "--period-samples") {
      o.periodSamples = atoi(next());
    } else if (a == "--only") {
      o.only = next();
    } else {
      fprintf(stderr, "unknown argument %s\n", a.c_str());
      exit(2);
    }
  }
  if (o.trials < 3) o.trials = 3;
  return o;
}

void progress(const char *what) {
  fprintf(stderr, "[bench] %s\n", what);
  fflush(stderr);
}

[[noreturn]] void fatal(const std::string &what) {
  fprintf(stderr, "lq73_bench: %s\n", what.c_str());
  fflush(stderr);
  exit(1);
}

void Bench::check(bool good, const char *what) {
  if (good) return;
  // Every failure is counted, but only the first ten are printed.
  if (failures++ < 10) fprintf(stderr, "[bench] unexpected failure: %s\n", what);
}

void Bench::ratioFigure(const std::string &name, const Sides &s, int iterations,
                        const char *unitNote, const char *cLabel) {
  // The label decides, not s.c, which alternate() fills even when the third side does nothing.
  bool withCached = cLabel != nullptr;
  Figure f;
  f.name = name;
  double library = median(s.a), bare = median(s.b);
  f.measured =
      formatted("%s vs %s = %.3f", duration(library).c_str(), duration(bare).c_str(), s.ratio());
  if (withCached)
    f.measured +=
        formatted(" (%s %s, %.3f)", cLabel, duration(median(s.c)).c_str(), library / median(s.c));
  f.goal = formatted("ratio <= %.2f", kRatioGoal);
  f.hasGoal = true;
  // 2.1 us against 2.0 us is 1.050, which meets a goal of 1.10.
  f.met = s.ratio() <= kRatioGoal;
  f.json.num("library_us", library * 1e6, 4)
      .num("bare_us", bare * 1e6, 4)
      .num("ratio", s.ratio(), 4);
  if (withCached)
    f.json.num("side_c_us", median(s.c) * 1e6, 4)
        .num("ratio_vs_side_c", library / median(s.c), 4)
        .str("side_c", cLabel);
  f.json.integer("trials", static_cast<long long>(s.a.size()))
      .integer("iterations_per_trial", iterations)
      .str("per", unitNote);
  report.add(std::move(f));
}

void Bench::costFigure(const std::string &name, const std::vector<double> &perCall,
                       const char *note) {
  // hasGoal stays false, so this figure cannot fail the run.
  Figure f;
  f.name = name;
  f.measured = duration(median(perCall));
  f.json.num("us", median(perCall) * 1e6, 4)
      .integer("trials", static_cast<long long>(perCall.size()))
      .str("what", note);
  report.add(std::move(f));
}

void Bench::ensureLoaded() {
  // Repeated calls load once. As fatal() does not return, the caller can count on a loaded library
  // afterwards.
  if (!lib.loaded() && !lib.load()) fatal("load: " + lib.error());
}

}  // namespace uvclq73::bench
