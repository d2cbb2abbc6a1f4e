// demo: a short narrated tour against the (simulated) camera. The first
// failure ends it, with the text of the library's box.
#include "demo.h"

#include "boxes.h"
#include "camera.h"
#include "interrupt.h"
#include "output.h"
#include "watch.h"

namespace uvclq73::ctl {
namespace {

constexpr int32_t kDemoLed = 3;
constexpr int32_t kDemoExposure = 400;
constexpr int32_t kDemoSetting = 2;
constexpr uint32_t kDemoStandbyTime = 60;
constexpr uint32_t kDemoWatchSeconds = 5;

// Says why a step failed: the box the library raised for it, if any.
void failed(const std::string &boxBefore) {
  std::string box = lastBox();
  if (!box.empty() && box != boxBefore) printLine("   the library said: %s", box.c_str());
  printLine("   the tour ends here");
}

}  // namespace

int runDemo(const Options &o) {
  const bool verified = o.camera.kind == CameraChoice::kModel;
  printLine("lq73ctl demo: a short tour of the camera's vendor features");
  printLine("1. %s %s", verified ? "Verified open of" : "Open of",
            describeCamera(o.camera).c_str());
  uvclq73::Camera camera = openCamera(o.camera);
  if (!camera) {
    printLine("   the camera did not open");
    failed(std::string());
    return kExitFailed;
  }
  printLine("   open%s", verified ? ", and its model code matches" : "");

  printLine("2. What the camera reports:");
  std::string box = lastBox();
  bool ok = false;
  CameraInfo info = readInfo(camera, ok);
  printInfo(info, false, "   ");
  if (!ok) {
    failed(box);
    return kExitFailed;
  }

  printLine("3. A few settings:");
  struct Setting {
    const char *what;
    bool (*apply)(uvclq73::Camera &);
  };
  const Setting settings[] = {
      {"LED level 3", [](uvclq73::Camera &c) { return c.setLedLevel(kDemoLed); }},
      {"exposure 400 manual",
       [](uvclq73::Camera &c) {
         return c.setExposure(kDemoExposure, uvclq73::ExposureMode::Manual);
       }},
      {"standard setting 2", [](uvclq73::Camera &c) { return c.setSetting(kDemoSetting); }},
      {"standby time 60", [](uvclq73::Camera &c) { return c.setStandbyTime(kDemoStandbyTime); }},
  };
  for (const Setting &s : settings) {
    box = lastBox();
    const bool done = s.apply(camera);
    printLine("   %-24s %s", s.what, done ? "ok" : "FAILED");
    if (!done) {
      failed(box);
      return kExitFailed;
    }
  }
  printLine("   %-24s %u", "  reads back", camera.standbyTime());

  if (!interrupted()) {
    printLine("4. Watching the camera's messages for %u seconds:", kDemoWatchSeconds);
    WatchResult watched = watch(camera, kDemoWatchSeconds, uvclq73::Switches(), false, "   ");
    printLine("   %u message(s)%s", watched.messages, interrupted() ? ", stopped by Ctrl+C" : "");
    if (!watched.started) {
      printLine("   the library did not start its poller");
      printLine("   the tour ends here");
      return kExitFailed;
    }
    if (watched.messages <= 2)
      printLine("   (the camera held still; the simulated one moves with CAMSIM_LIVELY=1)");
  }

  printLine("5. Closing the camera");
  const bool closed = camera.close();
  printLine("   %-24s %s", "close", closed ? "ok" : "FAILED");
  return closed ? kExitOk : kExitFailed;
}

}  // namespace uvclq73::ctl
