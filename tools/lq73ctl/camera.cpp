#include "camera.h"

#include <cctype>

#include "output.h"

namespace uvclq73::ctl {

uvclq73::Camera openCamera(const CameraChoice &choice) {
  if (choice.kind == CameraChoice::kUsb) return uvclq73::Camera(choice.usb);
  return uvclq73::Camera(uvclq73::Model{choice.selector});
}

std::string printableSerial(const uvclq73::Camera &camera) {
  std::string serial;
  for (char ch : camera.serial()) {
    const auto c = static_cast<unsigned char>(ch);
    serial += std::isprint(c) ? ch : '?';
  }
  return serial;
}

CameraInfo readInfo(const uvclq73::Camera &camera, bool &ok) {
  CameraInfo info;
  info.serial = printableSerial(camera);
  info.led = camera.ledLevel();
  info.userActive = camera.userActive();
  info.exposure = camera.exposure();
  info.standbyTime = camera.standbyTime();
  ok = info.led && info.led->valid && info.exposure;
  return info;
}

const char *exposureModeName(uvclq73::ExposureMode mode) {
  return mode == uvclq73::ExposureMode::Manual ? "manual"
         : mode == uvclq73::ExposureMode::Auto ? "auto"
                                               : "unknown";
}

void printInfo(const CameraInfo &info, bool json, const char *indent) {
  if (json) {
    JsonLine line;
    line.text("serial", info.serial);
    if (info.led)
      line.number("led", info.led->level).boolean("ledValid", info.led->valid);
    else
      line.null("led").boolean("ledValid", false);
    line.number("userActive", info.userActive);
    if (info.exposure)
      line.number("exposure", info.exposure->value)
          .text("exposureMode", exposureModeName(info.exposure->mode));
    else
      line.null("exposure").null("exposureMode");
    line.number("standbyTime", info.standbyTime);
    printLine("%s", line.str().c_str());
    return;
  }
  printLine("%sserial        %s", indent, info.serial.c_str());
  if (!info.led)
    printLine("%sled           unreadable", indent);
  else if (info.led->valid)
    printLine("%sled           %d", indent, static_cast<int>(info.led->level));
  else
    printLine("%sled           %d (not a valid level)", indent, static_cast<int>(info.led->level));
  printLine("%suser-active   %u", indent, static_cast<unsigned>(info.userActive));
  if (info.exposure)
    printLine("%sexposure      %d %s", indent, static_cast<int>(info.exposure->value),
              exposureModeName(info.exposure->mode));
  else
    printLine("%sexposure      unreadable", indent);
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
      what = "exposure " + std::to_string(o.exposureValue) + " " + exposureModeName(o.exposureMode);
      ok = camera.setExposure(o.exposureValue, o.exposureMode);
      break;
    case Command::Sensor:
      what = std::string("sensor ") + sensorActionName(o.sensor);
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
  if (ok) {
    printLine("%s: ok", what.c_str());
    return true;
  }
  errorLine("%s: failed", what.c_str());
  return false;
}

}  // namespace uvclq73::ctl
