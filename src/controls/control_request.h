// The one road of every camera feature: device check, the entry point
// Cam_DeviceIOCtrl resolved at load, one request with fixed-size buffers, a box on failure.
// An operation is a ControlRow; a new control is a new row.
#pragma once

#include <cstdint>

namespace uvclq73::lib {

enum class DeviceCheck : uint8_t {
  Box,     // no camera: "Invalid device handle" box, failure
  Silent,  // no camera: failure without a box
  None,    // no check: the request goes to whatever hDevice holds
};

// What the failure text's %d stands for.
enum class FailDetail : uint8_t {
  None,
  LastError,  // the thread's last-error code right after the refused request
  Argument,   // the value the operation passes (the host's own argument)
};

struct ControlRow {
  uint32_t code;
  uint32_t inSize;
  uint32_t outSize;
  DeviceCheck deviceCheck;
  const wchar_t *accessText;  // box when Cam_DeviceIOCtrl is missing; null: none
  const wchar_t *failText;    // box when the camera refuses; null: none
  FailDetail failDetail;
};

// Issues row's request with in (inSize bytes) and out (outSize bytes); a
// buffer of size 0 is passed as null. Returns true when the camera accepted.
bool runControlRequest(const ControlRow &row, const void *in, void *out, int32_t failArgument = 0);

}  // namespace uvclq73::lib
