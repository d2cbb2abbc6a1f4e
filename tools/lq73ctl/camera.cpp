#include "camera.h"

#include "values.h"

namespace uvclq73::ctl {

uvclq73::Camera openCamera(const CameraChoice &choice) {
  if (choice.kind == CameraChoice::kUsb) return uvclq73::Camera(choice.usb);
  return uvclq73::Camera(uvclq73::Model{choice.selector});
}

CameraInfo readInfo(const uvclq73::Camera &camera, bool &ok) {
  CameraInfo info;
  info.serial = tools::printableSerial(camera);
  info.led = camera.ledLevel();
  info.userActive = camera.userActive();
  info.exposure = camera.exposure();
  info.standbyTime = camera.standbyTime();
  ok = info.led && info.led->valid && info.exposure;
  return info;
}

void addLed(JsonLine &line, const std::optional<uvclq73::LedLevel> &led) {
  if (led)
    line.number("led", led->level).boolean("ledValid", led->valid);
  else
    line.null("led").boolean("ledValid", false);
}

void addExposure(JsonLine &line, const std::optional<uvclq73::Exposure> &exposure) {
  if (exposure)
    line.number("exposure", exposure->value)
        .text("exposureMode", tools::exposureModeName(exposure->mode));
  else
    line.null("exposure").null("exposureMode");
}

void printInfo(const CameraInfo &info, bool json, const char *indent) {
  if (json) {
    JsonLine line;
    line.text("serial", info.serial);
    addLed(line, info.led);
    line.number("userActive", info.userActive);
    addExposure(line, info.exposure);
    line.number("standbyTime", info.standbyTime);
    printLine("%s", line.str().c_str());
    return;
  }
  printLine("%sserial        %s", indent, info.serial.c_str());
  printLine("%sled           %s", indent, tools::ledText(info.led, tools::LedNote::Line).c_str());
  printLine("%suser-active   %u", indent, static_cast<unsigned>(info.userActive));
  printLine("%sexposure      %s", indent, tools::exposureText(info.exposure).c_str());
  printLine("%sstandby-time  %u", indent, static_cast<unsigned>(info.standbyTime));
}

bool runOperation(uvclq73::Camera &camera, const Options &o) {
  std::string what;
  bool ok = false;
  switch (o.command) {
    case Command::Led:
      what = "led " + std::to_string(o.level);
      ok = camera.setLedLevel(o.level);
      break;
    case Command::Af:
      what = "af";
      ok = camera.triggerFocus();
      break;
    case Command::Exposure:
      what = "exposure " + std::to_string(o.exposureValue) + " " +
             tools::exposureModeName(o.exposureMode);
      ok = camera.setExposure(o.exposureValue, o.exposureMode);
      break;
    case Command::Sensor:
      what = std::string("sensor ") + tools::sensorActionName(o.sensor);
      ok = camera.sensor(o.sensor);
      break;
    case Command::StandbyTime:
      what = "standby-time " + std::to_string(o.standbyTime);
      ok = camera.setStandbyTime(o.standbyTime);
      break;
    case Command::Setting:
      what = "setting " + std::to_string(o.setting);
      ok = camera.setSetting(o.setting);
      break;
    default:
      return false;
  }
  if (o.json) {
    printLine("%s", JsonLine().text("operation", what).boolean("ok", ok).str().c_str());
    return ok;
  }
  if (ok)
    printLine("%s: %s", what.c_str(), tools::resultName(ok));
  else
    errorLine("%s: %s", what.c_str(), tools::resultName(ok));
  return ok;
}

}  // namespace uvclq73::ctl
