// The camera as lq73ctl uses it: one open per run on the C++ layer, closed on
// every path, and the single operations of the command line.
#pragma once

#include <cstdint>
#include <string>

#include "UvcLq73.hpp"
#include "options.h"
#include "output.h"

namespace uvclq73::ctl {

// Verified open of the model, or open by USB identity.
uvclq73::Camera openCamera(const CameraChoice &choice);

struct CameraInfo {
  std::string serial;  // printable, '?' for any other byte
  std::optional<uvclq73::LedLevel> led;
  uint8_t userActive = 0;
  std::optional<uvclq73::Exposure> exposure;
  uint32_t standbyTime = 0;
};

// ok is false when a read reported a failure (its box has been reported).
CameraInfo readInfo(const uvclq73::Camera &camera, bool &ok);
void printInfo(const CameraInfo &info, bool json, const char *indent);

// A read LED level or exposure as --json writes it, in info and in the
// read of the one value: "led":4,"ledValid":true / "led":null,"ledValid":false;
// "exposure":120,"exposureMode":"manual" / both null.
void addLed(JsonLine &line, const std::optional<uvclq73::LedLevel> &led);
void addExposure(JsonLine &line, const std::optional<uvclq73::Exposure> &exposure);

// The single-operation commands (led, af, exposure, sensor, standby-time,
// setting): one library call, its result printed (--json: as
// {"operation":"led 4","ok":true}).
bool runOperation(uvclq73::Camera &camera, const Options &options);

}  // namespace uvclq73::ctl
