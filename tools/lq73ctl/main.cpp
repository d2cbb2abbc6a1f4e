// lq73ctl: a console host of UvcLq73.dll that uses only its public header
// and import library, as a customer's program would.
#include <cstdio>

#include "boxes.h"
#include "camera.h"
#include "demo.h"
#include "interrupt.h"
#include "models.h"
#include "options.h"
#include "output.h"
#include "watch.h"

using namespace lq73ctl;

namespace {

int ListModels() {
  Line("selector  product    code");
  for (const uvclq73::ModelRow &m : uvclq73::kModels)
    Line("0x%04X    %04X:%04X  %s", m.selector, static_cast<unsigned>(LQ73_VENDOR_ID),
         static_cast<unsigned>(m.product), m.code);
  return kExitOk;
}

int RunOnCamera(const Options &o) {
  uvclq73::Camera camera = OpenCamera(o.camera);
  if (!camera) {
    ErrorLine("cannot open the camera: %s", DescribeCamera(o.camera).c_str());
    return kExitFailed;
  }
  bool ok = false;
  if (o.command == Command::Info) {
    CameraInfo info = ReadInfo(camera, ok);
    PrintInfo(info, o.json, "");
  } else if (o.command == Command::Watch) {
    if (!o.json)
      std::fprintf(stderr, "watching %s%s\n", DescribeCamera(o.camera).c_str(),
                   o.seconds ? "" : " until Ctrl+C");
    WatchResult watched = Watch(camera, o.seconds, o.watched, o.json, "");
    ok = watched.started;
    if (!ok) ErrorLine("the library did not start its poller");
  } else {
    ok = RunOperation(camera, o);
  }
  if (!camera.close()) {
    ErrorLine("closing the camera failed");
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
  ParseResult parsed = ParseArguments(argc, argv);
  if (!parsed.ok) {
    ErrorLine("%s", parsed.error.c_str());
    std::fputc('\n', stderr);
    PrintUsage(stderr);
    return kExitUsage;
  }
  const Options &o = parsed.options;
  if (o.command == Command::Help) {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (o.command == Command::Models) return ListModels();

  InstallInterruptHandler();
  WatchBoxes(o.boxes);
  int status = o.command == Command::Demo ? RunDemo(o) : RunOnCamera(o);
  MarkFinished();
  return status;
}
