// lq73_bench: speed and footprint of UvcLq73.dll against the simulated
// camera (no delay). Every ratio compares the library with the least the
// same work needs, both measured in this run, trial by trial in turn.
//
//   lq73_bench.exe [--quick] [--trials N] [--seed N] [--cpu-seconds S]
//                  [--latency-samples N] [--period-samples N]
//                  [--only poller,requests,open,runlog]
#include <windows.h>

#include <cstdio>

#include "camsim_control.h"
#include "core/load_setup.h"
#include "harness.h"
#include "process_probe.h"
#include "test_paths.h"

using namespace uvclq73::bench;

int main(int argc, char **argv) {
  Bench b;
  b.opt = parse(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 4096);

  // The DLL logs into the working directory it finds at load.
  b.workDir = uvclq73::test::makeTempDir(L"lq73bench");
  if (!SetCurrentDirectoryW(b.workDir.c_str())) fatal("cannot enter the work folder");
  uvclq73::sim::reset();               // maps the sim's state now, so loads of the sim are alike
  uvclq73::lib::processAttachSetup();  // the linked writer's log folder

  std::string wine = wineVersion();
  printf("lq73_bench: trials %d, seed %u, %s\n", b.opt.trials, b.opt.seed,
         wine.empty() ? "Windows" : ("Wine " + wine).c_str());

  if (b.opt.runs("poller")) b.footprintAndPoller();
  if (b.opt.runs("requests")) b.requests();
  b.latencyFigure();
  if (b.opt.runs("open")) b.openClose();
  if (b.opt.runs("runlog")) b.runLog();

  b.lib.unload();
  SetCurrentDirectoryW(uvclq73::test::exeDir().c_str());
  uvclq73::test::removeTree(b.workDir);

  b.report.print();
  if (b.failures) {
    printf("lq73_bench: %d calls failed to do their work; figures are not valid\n", b.failures);
    return 1;
  }
  printf("lq73_bench: %s\n", b.report.allGoalsMet() ? "all goals met" : "some goals missed");
  return 0;
}
