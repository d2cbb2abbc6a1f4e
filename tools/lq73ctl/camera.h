// The camera as lq73ctl uses it: one open per run, closed on every path, and
// the single operations of the command line.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"

namespace lq73ctl {

class CameraSession {
 public:
  explicit CameraSession(const CameraChoice &choice) : choice_(choice) {}
  ~CameraSession();
  CameraSession(const CameraSession &) = delete;
  CameraSession &operator=(const CameraSession &) = delete;

  // Verified open of the model, or open by USB identity.
  bool Open();
  // True when the library closed the camera this session opened.
  bool Close();

 private:
  CameraChoice choice_;
  bool opened_ = false;
  bool closeDone_ = false;
};

struct CameraInfo {
  std::string serial;
  bool ledValid = false;
  int32_t led = -1;  // stays -1 when the read failed
  uint8_t userActive = 0;
  bool exposureRead = false;
  int32_t exposure = 0;
  int32_t exposureMode = 0;  // 1 manual, 2 auto, 0 a mode the camera did not name
  uint32_t standbyTime = 0;
};

// False when a read reported a failure (the library has shown its box).
bool ReadInfo(CameraInfo &info);
void PrintInfo(const CameraInfo &info, bool json, const char *indent);
const char *ExposureModeName(int32_t mode);

// The single-operation commands (led, af, exposure, sensor, standby-time,
// setting): one library call, its result printed.
bool RunOperation(const Options &options);

}  // namespace lq73ctl
