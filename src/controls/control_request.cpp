#include "controls/control_request.h"

#include "caminterface/cam_interface.h"
#include "diag/diagnostics.h"

namespace uvclq73::lib {
namespace {

enum class Outcome { NoDevice, NoEntryPoint, Refused, Accepted };

// Device check, entry point and request under one shared fence, so that a close
// or open on another thread happens wholly before or wholly after them: a
// request that loses the race to a close sees no camera, never a half-closed
// one, and one that loses it to a reopen goes to the new camera.
Outcome issue(const ControlRow &row, const void *in, void *out, DWORD &lastError) {
  caminterface::SharedUse use;
  // While a close runs the request acts as after it: no camera, and no
  // interface library for a request that does not check for one.
  if (!use.admitted())
    return row.deviceCheck != DeviceCheck::None ? Outcome::NoDevice : Outcome::NoEntryPoint;
  // Read once: an open on another thread may replace the handle, so a second
  // read could differ from the one that passed the check.
  const int32_t device = gLibrary.hDevice.load();
  if (row.deviceCheck != DeviceCheck::None && device == kNoDevice) return Outcome::NoDevice;
  auto ioctl = gLibrary.camDeviceIOCtrl.load();
  if (ioctl == nullptr) return Outcome::NoEntryPoint;
  uint32_t u32ReturnBytes = 0;
  const int32_t accepted =
      ioctl(device, row.code, row.inSize ? const_cast<void *>(in) : nullptr, row.inSize,
            row.outSize ? out : nullptr, row.outSize, &u32ReturnBytes);
  if (accepted) return Outcome::Accepted;
  lastError = GetLastError();
  return Outcome::Refused;
}

}  // namespace

bool runControlRequest(const ControlRow &row, const void *in, void *out, int32_t failArgument) {
  DWORD lastError = 0;
  // Boxes come after the fence is released: a box waits for the user, and a
  // close must not wait for the box.
  switch (issue(row, in, out, lastError)) {
    case Outcome::Accepted:
      return true;
    case Outcome::NoDevice:
      if (row.deviceCheck == DeviceCheck::Box) ShowErrorBox(L"Invalid device handle");
      return false;
    case Outcome::NoEntryPoint:
      if (row.accessText) ShowErrorBox(row.accessText);
      return false;
    case Outcome::Refused:
      break;
  }
  if (row.failText) {
    switch (row.failDetail) {
      case FailDetail::None:
        ShowErrorBox(row.failText);
        break;
      case FailDetail::LastError:
        ShowErrorBox(row.failText, static_cast<int>(lastError));
        break;
      case FailDetail::Argument:
        ShowErrorBox(row.failText, failArgument);
        break;
    }
  }
  return false;
}

}  // namespace uvclq73::lib
