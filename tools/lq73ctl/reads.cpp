#include "reads.h"

#include "boxes.h"
#include "camera.h"
#include "output.h"
#include "values.h"

namespace uvclq73::ctl {

bool runRead(const uvclq73::Camera &camera, const Options &o) {
  const size_t boxesBefore = boxCount();
  JsonLine json;
  std::string text;
  bool ok = true;
  switch (o.command) {
    case Command::ReadSerial: {
      const std::string serial = tools::printableSerial(camera);
      ok = boxCount() == boxesBefore;
      if (ok)
        json.text("serial", serial);
      else
        json.null("serial");
      text = "serial " + (ok ? serial : "unreadable");
      break;
    }
    case Command::ReadUserActive: {
      const unsigned flag = camera.userActive();
      ok = boxCount() == boxesBefore;
      if (ok)
        json.number("userActive", flag);
      else
        json.null("userActive");
      text = "user-active " + (ok ? std::to_string(flag) : "unreadable");
      break;
    }
    case Command::ReadLed: {
      const std::optional<uvclq73::LedLevel> led = camera.ledLevel();
      ok = led && led->valid;
      addLed(json, led);
      text = "led " + tools::ledText(led, tools::LedNote::Line);
      break;
    }
    case Command::ReadExposure: {
      const std::optional<uvclq73::Exposure> exposure = camera.exposure();
      ok = exposure.has_value();
      addExposure(json, exposure);
      text = "exposure " + tools::exposureText(exposure);
      break;
    }
    case Command::ReadStandbyTime: {
      const uint32_t time = camera.standbyTime();
      ok = boxCount() == boxesBefore;
      if (ok)
        json.number("standbyTime", time);
      else
        json.null("standbyTime");
      text = "standby-time " + (ok ? std::to_string(time) : "unreadable");
      break;
    }
    default:
      return false;
  }
  // The library's box is the only sign of a failed serial, user-active or
  // standby-time read: those print as unreadable once one was raised.
  if (boxCount() != boxesBefore) ok = false;
  printLine("%s", o.json ? json.str().c_str() : text.c_str());
  if (!ok) errorLine("the read failed");
  return ok;
}

}  // namespace uvclq73::ctl
