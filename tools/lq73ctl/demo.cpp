// demo: a short narrated tour against the (simulated) camera. The first
// failure ends it, with the text of the library's box.
#include "demo.h"

#include "boxes.h"
#include "camera.h"
#include "interrupt.h"
#include "output.h"
#include "watch.h"

namespace lq73ctl {
namespace {

constexpr int32_t kDemoLed = 3;
constexpr int32_t kDemoExposure = 400;
constexpr int32_t kDemoSetting = 2;
constexpr uint32_t kDemoStandbyTime = 60;
constexpr uint32_t kDemoWatchSeconds = 5;

// Says why a step failed: the box the library raised for it, if any.
void Failed(const std::string &boxBefore) {
  std::string box = LastBox();
  if (!box.empty() && box != boxBefore) Line("   the library said: %s", box.c_str());
  Line("   the tour ends here");
}

}  // namespace

int RunDemo(const Options &o) {
  const bool verified = o.camera.kind == CameraChoice::Model;
  Line("lq73ctl demo: a short tour of the camera's vendor features");
  Line("1. %s %s", verified ? "Verified open of" : "Open of", DescribeCamera(o.camera).c_str());
  uvclq73::Camera camera = OpenCamera(o.camera);
  if (!camera) {
    Line("   the camera did not open");
    Failed(std::string());
    return kExitFailed;
  }
  Line("   open%s", verified ? ", and its model code matches" : "");

  Line("2. What the camera reports:");
  std::string box = LastBox();
  bool ok = false;
  CameraInfo info = ReadInfo(camera, ok);
  PrintInfo(info, false, "   ");
  if (!ok) {
    Failed(box);
    return kExitFailed;
  }

  Line("3. A few settings:");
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
    box = LastBox();
    const bool done = s.apply(camera);
    Line("   %-24s %s", s.what, done ? "ok" : "FAILED");
    if (!done) {
      Failed(box);
      return kExitFailed;
    }
  }
  Line("   %-24s %u", "  reads back", camera.standbyTime());

  if (!Interrupted()) {
    Line("4. Watching the camera's messages for %u seconds:", kDemoWatchSeconds);
    WatchResult watched = Watch(camera, kDemoWatchSeconds, uvclq73::Switches(), false, "   ");
    Line("   %u message(s)%s", watched.messages, Interrupted() ? ", stopped by Ctrl+C" : "");
    if (!watched.started) {
      Line("   the library did not start its poller");
      Line("   the tour ends here");
      return kExitFailed;
    }
    if (watched.messages <= 2)
      Line("   (the camera held still; the simulated one moves with CAMSIM_LIVELY=1)");
  }

  Line("5. Closing the camera");
  const bool closed = camera.close();
  Line("   %-24s %s", "close", closed ? "ok" : "FAILED");
  return closed ? kExitOk : kExitFailed;
}

}  // namespace lq73ctl
