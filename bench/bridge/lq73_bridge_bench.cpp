// lq73_bridge_bench.exe: what the bridge costs a 64-bit host. A bridged
// Lq73_GetLEDValue (64-bit UvcLq73.dll, its helper, the 32-bit library and
// the simulated camera) against a bare round trip of the same bytes (a
// 32-byte request, a 16-byte reply) over the same kind of channel, anonymous
// pipes to a 32-bit process that only echoes; the two sides take turns trial
// by trial. Run by scripts/bench in the win64 prefix.
//   lq73_bridge_bench [--trials N] [--quick] [--in-process-ns NS]
// --in-process-ns: the 32-bit in-process median of the same call, printed
// beside the bridged one (scripts/bench passes the 32-bit bench's figure).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_report.h"
#include "child_process.h"
#include "harness.h"
#include "library_test.h"
#include "stats.h"

namespace {

using namespace uvclq73::bench;

constexpr double kBridgeGoal = 1.20;

// The echo process on its stdin and stdout.
class EchoProcess {
 public:
  bool start(const std::wstring &exe) {
    uvclq73::test::ChildOptions options;
    options.input = true;
    return child_.start(exe, L"\"" + exe + L"\"", options);
  }
  bool roundTrip() {
    char request[32] = {5};
    char reply[16];
    DWORD n = 0;
    if (!WriteFile(child_.input(), request, sizeof request, &n, nullptr) || n != sizeof request)
      return false;
    return child_.out().readExactly(reply, sizeof reply);
  }
  ~EchoProcess() {
    // The echo ends when its input does; the child's own end bounds the rest.
    child_.closeInput();
    child_.ended(5000);
  }

 private:
  uvclq73::test::Child child_;
};

}  // namespace

int main(int argc, char **argv) {
  int trials = 15, iterations = 2000;
  double inProcessNs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") {
      trials = 5;
      iterations = 500;
    } else if (a == "--trials" && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (a == "--in-process-ns" && i + 1 < argc) {
      inProcessNs = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (trials < 3) trials = 3;

  uvclq73::test::useOwnCamera();
  uvclq73::sim::reset();
  uvclq73::test::Lq73Library lib;
  if (!lib.load()) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  EchoProcess echo;
  if (lib.OpenDevice(kUsbId) != 1 ||
      !echo.start(uvclq73::test::exeDir() + L"x86\\lq73_pipe_echo.exe")) {
    std::fprintf(stderr, "lq73_bridge_bench: no open camera or no echo process\n");
    return 1;
  }
  int failures = 0;
  int32_t level = 0;
  Sides s = alternate(
      trials, iterations, [&] { failures += lib.GetLEDValue(&level) == 1 ? 0 : 1; },
      [&] { failures += echo.roundTrip() ? 0 : 1; }, NoSide{}, NoPrep{});
  lib.CloseDevice();

  Report report;
  Figure f;
  f.name = "bridge.Lq73_GetLEDValue";
  double bridged = median(s.a), bare = median(s.b);
  f.measured = formatted("%s vs %s = %.3f (bare round trip of 32 + 16 bytes)",
                         duration(bridged).c_str(), duration(bare).c_str(), s.ratio());
  if (inProcessNs > 0) f.measured += formatted("; in-process %.1f ns", inProcessNs);
  f.goal = formatted("ratio <= %.2f", kBridgeGoal);
  f.hasGoal = true;
  f.met = s.ratio() <= kBridgeGoal && failures == 0;
  f.json.num("bridged_us", bridged * 1e6, 4)
      .num("bare_us", bare * 1e6, 4)
      .num("ratio", s.ratio(), 4)
      .num("in_process_ns", inProcessNs, 1)
      .integer("trials", trials)
      .integer("iterations_per_trial", iterations)
      .integer("failures", failures);
  report.add(std::move(f));
  report.print();
  return report.allGoalsMet() ? 0 : 1;
}
