// demo: a short narrated tour against the (simulated) camera.
#include "demo.h"

#include "UvcLq73.h"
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

bool Step(const char *what, bool ok) {
  Line("   %-24s %s", what, ok ? "ok" : "FAILED");
  return ok;
}

}  // namespace

int RunDemo(const Options &o) {
  bool allOk = true;
  CameraSession camera(o.camera);
  const bool verified = o.camera.kind == CameraChoice::Model;

  Line("lq73ctl demo: a short tour of the camera's vendor features");
  Line("1. %s %s", verified ? "Verified open of" : "Open of", DescribeCamera(o.camera).c_str());
  if (!camera.Open()) {
    Line("   the camera did not open; nothing more to show");
    return kExitFailed;
  }
  Line("   open%s", verified ? ", and its model code matches" : "");

  Line("2. What the camera reports:");
  CameraInfo info;
  allOk &= ReadInfo(info);
  PrintInfo(info, false, "   ");

  Line("3. A few settings:");
  allOk &= Step("LED level 3", Lq73_SetLEDValue(kDemoLed) == 1);
  allOk &= Step("exposure 400 manual", Lq73_SetExpValue(kDemoExposure, 1) == 1);
  allOk &= Step("standard setting 2", Lq73_SetSensorSetting(kDemoSetting) == 1);
  if (Step("standby time 60", Lq73_SetSensorStandbyTime(kDemoStandbyTime) == 1))
    Line("   %-24s %u", "  reads back", Lq73_GetSensorStandbyTime());
  else
    allOk = false;

  if (!Interrupted()) {
    Line("4. Watching the camera's messages for %u seconds:",
         static_cast<unsigned>(kDemoWatchSeconds));
    const bool all[kEventKinds] = {true, true, true, true, true};
    WatchResult watched = Watch(kDemoWatchSeconds, all, false, "   ");
    allOk &= watched.started;
    Line("   %u message(s)%s", watched.messages, Interrupted() ? ", stopped by Ctrl+C" : "");
    if (watched.started && watched.messages <= 2)
      Line("   (the camera held still; the simulated one moves with CAMSIM_LIVELY=1)");
  }

  Line("5. Closing the camera");
  allOk &= Step("close", camera.Close());
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace lq73ctl
