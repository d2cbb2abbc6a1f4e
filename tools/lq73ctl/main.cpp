// lq73ctl: a console host of UvcLq73.dll that uses only its public header
// and import library, as a customer's program would.
#include <cstdio>

#include "boxes.h"
#include "camera.h"
#include "check.h"
#include "demo.h"
#include "interrupt.h"
#include "models.h"
#include "options.h"
#include "output.h"
#include "reads.h"
#include "version.h"
#include "watch.h"

using namespace lq73ctl;

namespace {

int ListModels(bool json) {
  if (!json) Line("selector  product    code");
  for (const uvclq73::ModelRow &m : uvclq73::kModels) {
    char usb[16];
    std::snprintf(usb, sizeof usb, "%04X:%04X", static_cast<unsigned>(LQ73_VENDOR_ID),
                  static_cast<unsigned>(m.product));
    if (json)
      Line("%s", JsonLine()
                     .Number("selector", m.selector)
                     .Text("usb", usb)
                     .Text("code", m.code)
                     .str()
                     .c_str());
    else
      Line("0x%04X    %s  %s", m.selector, usb, m.code);
  }
  return kExitOk;
}

int PrintVersion(bool json) {
  const LibraryVersion library = LoadedLibraryVersion();
  if (json) {
    JsonLine line;
    line.Text("lq73ctl", ToolVersion());
    if (library.version.empty())
      line.Null("library");
    else
      line.Text("library", library.version);
    Line("%s", line.Text("libraryPath", library.path).str().c_str());
  } else {
    Line("lq73ctl %s", ToolVersion());
    Line("UvcLq73.dll %s (%s)", library.version.empty() ? "(no version)" : library.version.c_str(),
         library.path.c_str());
  }
  return library.version.empty() ? kExitFailed : kExitOk;
}

bool IsRead(Command command) {
  return command == Command::ReadLed || command == Command::ReadExposure ||
         command == Command::ReadStandbyTime || command == Command::ReadSerial ||
         command == Command::ReadUserActive;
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
  } else if (IsRead(o.command)) {
    ok = RunRead(camera, o);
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

int Check(const Options &o) {
  const CheckReport report = RunCheck(o);
  PrintCheck(report, o.json);
  return report.ok() ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
  ParseResult parsed = ParseArguments(argc, argv);
  if (!parsed.ok) {
    // The reason alone, where the eye falls; the help is one command away.
    ErrorLine("%s", parsed.error.c_str());
    std::fputs("try 'lq73ctl --help'\n", stderr);
    return kExitUsage;
  }
  const Options &o = parsed.options;
  if (o.command == Command::Help) {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (o.command == Command::Version) return PrintVersion(o.json);
  if (o.command == Command::Models) return ListModels(o.json);

  InstallInterruptHandler();
  // check reports every box in its table and never waits on one.
  WatchBoxes(o.command == Command::Check ? BoxPolicy::Dismiss : o.boxes);
  int status = o.command == Command::Demo    ? RunDemo(o)
               : o.command == Command::Check ? Check(o)
                                             : RunOnCamera(o);
  MarkFinished();
  return status;
}
