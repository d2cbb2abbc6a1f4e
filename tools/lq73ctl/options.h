// Command line of lq73ctl: parsed and checked completely before the camera
// is touched, so that bad input never reaches the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "UvcLq73.hpp"

namespace uvclq73::ctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

enum class Command {
  Help,
  Version,
  Models,
  Info,
  Led,
  Af,
  Exposure,
  Sensor,
  StandbyTime,
  Setting,
  Watch,
  Demo,
  Check,
  Record,  // check through the recorder (record.h)
  // Reads of one value: led, exposure and standby-time without an argument,
  // serial, user-active.
  ReadLed,
  ReadExposure,
  ReadStandbyTime,
  ReadSerial,
  ReadUserActive
};
using uvclq73::SensorAction;

struct CameraChoice {
  enum Kind { kModel, kUsb } kind = kModel;
  uint32_t selector = LQ73_MODEL_3322;  // the simulated camera's default model
  uvclq73::UsbId usb;
};

// What becomes of the library's error boxes: each one's text goes to stderr
// either way; Auto dismisses them unless someone can answer them (stdin is a
// console and there is a display).
enum class BoxPolicy { Auto, Show, Dismiss };

struct Options {
  Command command = Command::Help;
  CameraChoice camera;
  bool json = false;
  int32_t level = 0;                                                   // led
  int32_t exposureValue = 0;                                           // exposure
  uvclq73::ExposureMode exposureMode = uvclq73::ExposureMode::Manual;  // exposure
  SensorAction sensor = SensorAction::Open;
  uint32_t standbyTime = 0;  // standby-time
  int32_t setting = 0;       // setting
  uint32_t seconds = 0;      // watch: 0 runs until Ctrl+C
  uvclq73::Switches watched;
  bool checkSensor = false;  // check, record: the sensor's power actions too
  std::string recording;     // record --out: the recording's file
  std::string recorder;      // record --recorder: the recorder's cam_interface.dll
  bool maskSerial = false;   // record --mask-serial
  BoxPolicy boxes = BoxPolicy::Auto;
};

struct ParseResult {
  bool ok = false;
  Options options;
  std::string error;  // why the command line is bad
};

ParseResult parseArguments(int argc, char **argv);
void printUsage(std::FILE *to);
std::string describeCamera(const CameraChoice &camera);
const char *sensorActionName(SensorAction action);

}  // namespace uvclq73::ctl
