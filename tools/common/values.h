// The camera's values and an operation's result in the words both tools
// use, so that lq73ctl's lines and the panel's fields read alike.
#pragma once

#include <optional>
#include <string>

#include "UvcLq73.hpp"

namespace uvclq73::tools {

// "manual", "auto" or "unknown".
const char *exposureModeName(uvclq73::ExposureMode mode);
// "open", "close", "standby" or "resume", as lq73ctl's sensor command takes them.
const char *sensorActionName(uvclq73::SensorAction action);
// What an operation's line ends with: "ok" or "failed".
const char *resultName(bool ok);

// The 16 characters of the serial, '?' for any byte that does not print.
std::string printableSerial(const uvclq73::Camera &camera);

// How a level outside 0..6 is marked: at the end of one of lq73ctl's lines,
// or in the panel's narrower field.
enum class LedNote { Line, Field };
// "4", "7 (not a valid level)" (Field: "7 (not valid)"), or "unreadable".
std::string ledText(const std::optional<uvclq73::LedLevel> &led, LedNote note);
// "120 manual", or "unreadable".
std::string exposureText(const std::optional<uvclq73::Exposure> &exposure);

}  // namespace uvclq73::tools
