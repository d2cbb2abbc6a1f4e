#include "camera.h"

#include <cctype>

#include "output.h"

namespace lq73ctl {

uvclq73::Camera OpenCamera(const CameraChoice &choice) {
  if (choice.kind == CameraChoice::Usb) return uvclq73::Camera(choice.usb);
  return uvclq73::Camera(uvclq73::Model{choice.selector});
}

std::string PrintableSerial(const uvclq73::Camera &camera) {
  std::string serial;
  for (char ch : camera.serial()) {
    const auto c = static_cast<unsigned char>(ch);
    serial += std::isprint(c) ? ch : '?';
  }
  return serial;
}

CameraInfo ReadInfo(const uvclq73::Camera &camera, bool &ok) {
  CameraInfo info;
  info.serial = PrintableSerial(camera);
  info.led = camera.ledLevel();
  info.userActive = camera.userActive();
  info.exposure = camera.exposure();
  info.standbyTime = camera.standbyTime();
  ok = info.led && info.led->valid && info.exposure;
  return info;
}

const char *ExposureModeName(uvclq73::ExposureMode mode) {
  return mode == uvclq73::ExposureMode::Manual ? "manual"
         : mode == uvclq73::ExposureMode::Auto ? "auto"
                                               : "unknown";
}

void PrintInfo(const CameraInfo &info, bool json, const char *indent) {
  if (json) {
    JsonLine line;
    line.Text("serial", info.serial);
    if (info.led)
      line.Number("led", info.led->level).Bool("ledValid", info.led->valid);
    else
      line.Null("led").Bool("ledValid", false);
    line.Number("userActive", info.userActive);
    if (info.exposure)
      line.Number("exposure", info.exposure->value)
          .Text("exposureMode", ExposureModeName(info.exposure->mode));
    else
      line.Null("exposure").Null("exposureMode");
    line.Number("standbyTime", info.standbyTime);
    Line("%s", line.str().c_str());
    return;
  }
  Line("%sserial        %s", indent, info.serial.c_str());
  if (!info.led)
    Line("%sled           unreadable", indent);
  else if (info.led->valid)
    Line("%sled           %d", indent, static_cast<int>(info.led->level));
  else
    Line("%sled           %d (not a valid level)", indent, static_cast<int>(info.led->level));
  Line("%suser-active   %u", indent, static_cast<unsigned>(info.userActive));
  if (info.exposure)
    Line("%sexposure      %d %s", indent, static_cast<int>(info.exposure->value),
         ExposureModeName(info.exposure->mode));
  else
    Line("%sexposure      unreadable", indent);
  Line("%sstandby-time  %u", indent, static_cast<unsigned>(info.standbyTime));
}

bool RunOperation(uvclq73::Camera &camera, const Options &o) {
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
      what = "exposure " + std::to_string(o.exposureValue) + " " + ExposureModeName(o.exposureMode);
      ok = camera.setExposure(o.exposureValue, o.exposureMode);
      break;
    case Command::Sensor:
      what = std::string("sensor ") + SensorActionName(o.sensor);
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
    Line("%s", JsonLine().Text("operation", what).Bool("ok", ok).str().c_str());
    return ok;
  }
  if (ok) {
    Line("%s: ok", what.c_str());
    return true;
  }
  ErrorLine("%s: failed", what.c_str());
  return false;
}

}  // namespace lq73ctl
