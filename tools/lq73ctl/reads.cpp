#include "reads.h"

#include "boxes.h"
#include "camera.h"
#include "output.h"

namespace lq73ctl {

bool RunRead(const uvclq73::Camera &camera, const Options &o) {
  const size_t boxesBefore = BoxCount();
  JsonLine json;
  std::string text;
  bool ok = true;
  switch (o.command) {
    case Command::ReadSerial: {
      const std::string serial = PrintableSerial(camera);
      ok = BoxCount() == boxesBefore;
      if (ok)
        json.Text("serial", serial);
      else
        json.Null("serial");
      text = "serial " + (ok ? serial : "unreadable");
      break;
    }
    case Command::ReadUserActive: {
      const unsigned flag = camera.userActive();
      ok = BoxCount() == boxesBefore;
      if (ok)
        json.Number("userActive", flag);
      else
        json.Null("userActive");
      text = "user-active " + (ok ? std::to_string(flag) : "unreadable");
      break;
    }
    case Command::ReadLed: {
      const std::optional<uvclq73::LedLevel> led = camera.ledLevel();
      ok = led && led->valid;
      if (led)
        json.Number("led", led->level).Bool("ledValid", led->valid);
      else
        json.Null("led").Bool("ledValid", false);
      text = !led         ? "led unreadable"
             : led->valid ? "led " + std::to_string(led->level)
                          : "led " + std::to_string(led->level) + " (not a valid level)";
      break;
    }
    case Command::ReadExposure: {
      const std::optional<uvclq73::Exposure> exposure = camera.exposure();
      ok = exposure.has_value();
      if (exposure)
        json.Number("exposure", exposure->value)
            .Text("exposureMode", ExposureModeName(exposure->mode));
      else
        json.Null("exposure").Null("exposureMode");
      text = exposure ? "exposure " + std::to_string(exposure->value) + " " +
                            ExposureModeName(exposure->mode)
                      : "exposure unreadable";
      break;
    }
    case Command::ReadStandbyTime: {
      const uint32_t time = camera.standbyTime();
      ok = BoxCount() == boxesBefore;
      if (ok)
        json.Number("standbyTime", time);
      else
        json.Null("standbyTime");
      text = "standby-time " + (ok ? std::to_string(time) : "unreadable");
      break;
    }
    default:
      return false;
  }
  // The library's box is the only sign of a failed serial, user-active or
  // standby-time read: those print as unreadable once one was raised.
  if (BoxCount() != boxesBefore) ok = false;
  Line("%s", o.json ? json.str().c_str() : text.c_str());
  if (!ok) ErrorLine("the read failed");
  return ok;
}

}  // namespace lq73ctl
