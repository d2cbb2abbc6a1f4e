#include "values.h"

#include <cctype>

namespace uvclq73::tools {

const char *exposureModeName(uvclq73::ExposureMode mode) {
  return mode == uvclq73::ExposureMode::Manual ? "manual"
         : mode == uvclq73::ExposureMode::Auto ? "auto"
                                               : "unknown";
}

const char *sensorActionName(uvclq73::SensorAction action) {
  switch (action) {
    case uvclq73::SensorAction::Open:
      return "open";
    case uvclq73::SensorAction::Close:
      return "close";
    case uvclq73::SensorAction::Standby:
      return "standby";
    case uvclq73::SensorAction::Resume:
      return "resume";
  }
  return "?";
}

const char *resultName(bool ok) { return ok ? "ok" : "failed"; }

std::string printableSerial(const uvclq73::Camera &camera) {
  std::string serial;
  for (char ch : camera.serial()) {
    const auto c = static_cast<unsigned char>(ch);
    serial += std::isprint(c) ? ch : '?';
  }
  return serial;
}

std::string ledText(const std::optional<uvclq73::LedLevel> &led, LedNote note) {
  if (!led) return "unreadable";
  std::string level = std::to_string(led->level);
  if (led->valid) return level;
  return level + (note == LedNote::Line ? " (not a valid level)" : " (not valid)");
}

std::string exposureText(const std::optional<uvclq73::Exposure> &exposure) {
  if (!exposure) return "unreadable";
  return std::to_string(exposure->value) + " " + exposureModeName(exposure->mode);
}

}  // namespace uvclq73::tools
