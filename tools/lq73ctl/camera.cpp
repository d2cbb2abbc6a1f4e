#include "camera.h"

#include <cctype>

#include "UvcLq73.h"
#include "output.h"

namespace lq73ctl {

CameraSession::~CameraSession() {
  // The library's close is silent when nothing is open, so this also covers
  // an open that failed half-way with the camera left open.
  if (!closeDone_) Lq73_CloseDevice();
}

bool CameraSession::Open() {
  if (choice_.kind == CameraChoice::Usb)
    opened_ = Lq73_OpenDevice(choice_.usbId) == 1;
  else
    opened_ = Lq73_OpenVorixDevice(choice_.selector) == 1;
  return opened_;
}

bool CameraSession::Close() {
  closeDone_ = true;
  bool closed = Lq73_CloseDevice() == 1;
  return closed || !opened_;
}

bool ReadInfo(CameraInfo &info) {
  info.serial.clear();
  for (int32_t i = 0; i < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(Lq73_ReadHardWareSN(i));
    info.serial += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  info.ledValid = Lq73_GetLEDValue(&info.led) == 1;
  info.userActive = UserActiveCheck();
  info.exposureRead = Lq73_GetExpValue(&info.exposure, &info.exposureMode) == 1;
  info.standbyTime = Lq73_GetSensorStandbyTime();
  return info.ledValid && info.exposureRead;
}

const char *ExposureModeName(int32_t mode) {
  return mode == 1 ? "manual" : mode == 2 ? "auto" : "unknown";
}

void PrintInfo(const CameraInfo &info, bool json, const char *indent) {
  if (json) {
    JsonLine line;
    line.Text("serial", info.serial);
    if (info.led >= 0)
      line.Number("led", info.led).Bool("ledValid", info.ledValid);
    else
      line.Null("led").Bool("ledValid", false);
    line.Number("userActive", info.userActive);
    if (info.exposureRead)
      line.Number("exposure", info.exposure)
          .Text("exposureMode", ExposureModeName(info.exposureMode));
    else
      line.Null("exposure").Null("exposureMode");
    line.Number("standbyTime", info.standbyTime);
    Line("%s", line.str().c_str());
    return;
  }
  Line("%sserial        %s", indent, info.serial.c_str());
  if (info.ledValid)
    Line("%sled           %d", indent, static_cast<int>(info.led));
  else if (info.led >= 0)
    Line("%sled           %d (not a valid level)", indent, static_cast<int>(info.led));
  else
    Line("%sled           unreadable", indent);
  Line("%suser-active   %u", indent, static_cast<unsigned>(info.userActive));
  if (info.exposureRead)
    Line("%sexposure      %d %s", indent, static_cast<int>(info.exposure),
         ExposureModeName(info.exposureMode));
  else
    Line("%sexposure      unreadable", indent);
  Line("%sstandby-time  %u", indent, static_cast<unsigned>(info.standbyTime));
}

namespace {

struct SensorCall {
  SensorAction action;
  int32_t(LQ73_API *call)(void);
};
constexpr SensorCall kSensorCalls[] = {{SensorAction::Open, Lq73_OpenSensor},
                                       {SensorAction::Close, Lq73_CloseSensor},
                                       {SensorAction::Standby, Lq73_StandbySensor},
                                       {SensorAction::Resume, Lq73_ResumeSensor}};

}  // namespace

bool RunOperation(const Options &o) {
  std::string what;
  int32_t result = 0;
  switch (o.command) {
    case Command::Led:
      what = "led " + std::to_string(o.level);
      result = Lq73_SetLEDValue(o.level);
      break;
    case Command::Af:
      what = "af";
      result = Lq73_TrigSingleAF();
      break;
    case Command::Exposure:
      what = "exposure " + std::to_string(o.exposureValue) + " " + ExposureModeName(o.exposureMode);
      result = Lq73_SetExpValue(o.exposureValue, o.exposureMode);
      break;
    case Command::Sensor:
      what = std::string("sensor ") + SensorActionName(o.sensor);
      for (const SensorCall &row : kSensorCalls)
        if (row.action == o.sensor) result = row.call();
      break;
    case Command::StandbyTime:
      what = "standby-time " + std::to_string(o.standbyTime);
      result = Lq73_SetSensorStandbyTime(o.standbyTime);
      break;
    case Command::Setting:
      what = "setting " + std::to_string(o.setting);
      result = Lq73_SetSensorSetting(o.setting);
      break;
    default:
      return false;
  }
  if (result == 1) {
    Line("%s: ok", what.c_str());
    return true;
  }
  ErrorLine("%s: failed", what.c_str());
  return false;
}

}  // namespace lq73ctl
