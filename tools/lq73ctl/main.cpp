// lq73ctl: a console host of UvcLq73.dll that uses only its public header
// and import library, as a customer's program would.
#include <cstdio>
#include <string>

#include "boxes.h"
#include "camera.h"
#include "check.h"
#include "demo.h"
#include "interface_diagnosis.h"
#include "interrupt.h"
#include "models.h"
#include "options.h"
#include "output.h"
#include "reads.h"
#include "record.h"
#include "version.h"
#include "watch.h"

using namespace uvclq73::ctl;

namespace {

int listModels(bool json) {
  if (!json) printLine("selector  product    code");
  for (const uvclq73::ModelRow &m : uvclq73::kModels) {
    char usb[16];
    std::snprintf(usb, sizeof usb, "%04X:%04X", static_cast<unsigned>(LQ73_VENDOR_ID),
                  static_cast<unsigned>(m.product));
    if (json)
      printLine("%s", JsonLine()
                          .number("selector", m.selector)
                          .text("usb", usb)
                          .text("code", m.code)
                          .str()
                          .c_str());
    else
      printLine("0x%04X    %s  %s", m.selector, usb, m.code);
  }
  return kExitOk;
}

int printVersion(bool json) {
  const LibraryVersion library = loadedLibraryVersion();
  if (json) {
    JsonLine line;
    line.text("lq73ctl", toolVersion());
    if (library.version.empty())
      line.null("library");
    else
      line.text("library", library.version);
    printLine("%s", line.text("libraryPath", library.path).str().c_str());
  } else {
    printLine("lq73ctl %s", toolVersion());
    printLine("UvcLq73.dll %s (%s)",
              library.version.empty() ? "(no version)" : library.version.c_str(),
              library.path.c_str());
  }
  return library.version.empty() ? kExitFailed : kExitOk;
}

// A failure that nothing printed on stdout carries (see failureLine).
void fail(const Options &o, const std::string &text) { failureLine(o.json, text, boxesSince(0)); }

// --json anywhere on a command line that is refused: the refusal is JSON too.
bool asksForJson(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--json") return true;
  return false;
}

bool isRead(Command command) {
  return command == Command::ReadLed || command == Command::ReadExposure ||
         command == Command::ReadStandbyTime || command == Command::ReadSerial ||
         command == Command::ReadUserActive;
}

int runOnCamera(const Options &o) {
  const size_t boxesBefore = boxCount();
  uvclq73::Camera camera = openCamera(o.camera);
  if (!camera) {
    fail(o, "cannot open the camera: " + describeCamera(o.camera));
    for (const std::string &box : boxesSince(boxesBefore))
      if (box == kNoInterfaceBox) {
        errorLine("%s", diagnoseInterface(true).text.c_str());
        break;
      }
    return kExitFailed;
  }
  bool ok = false;
  if (o.command == Command::Info) {
    CameraInfo info = readInfo(camera, ok);
    printInfo(info, o.json, "");
  } else if (isRead(o.command)) {
    ok = runRead(camera, o);
  } else if (o.command == Command::Watch) {
    if (!o.json)
      std::fprintf(stderr, "watching %s%s\n", describeCamera(o.camera).c_str(),
                   o.seconds ? "" : " until Ctrl+C");
    WatchResult watched = watch(camera, o.seconds, o.watched, o.json, "");
    ok = watched.started;
    if (!ok) fail(o, "the library did not start its poller");
  } else {
    ok = runOperation(camera, o);
  }
  if (!camera.close()) {
    fail(o, "closing the camera failed");
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
  ParseResult parsed = parseArguments(argc, argv);
  if (!parsed.ok) {
    // The reason alone, where the eye falls; the help is one command away.
    failureLine(asksForJson(argc, argv), parsed.error, {});
    std::fputs("try 'lq73ctl --help'\n", stderr);
    return kExitUsage;
  }
  const Options &o = parsed.options;
  if (o.command == Command::Help) {
    printUsage(stdout);
    return kExitOk;
  }
  if (o.command == Command::Version) return printVersion(o.json);
  if (o.command == Command::Models) return listModels(o.json);

  installInterruptHandler();
  // check reports every box in its table and never waits on one.
  const bool checks = o.command == Command::Check || o.command == Command::Record;
  watchBoxes(checks ? BoxPolicy::Dismiss : o.boxes);
  int status = o.command == Command::Demo     ? runDemo(o)
               : o.command == Command::Check  ? runCheckCommand(o)
               : o.command == Command::Record ? runRecord(o)
                                              : runOnCamera(o);
  markFinished();
  return status;
}
