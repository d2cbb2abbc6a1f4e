#include "controls/control_request.h"

#include "caminterface/cam_interface.h"
#include "core/device_state.h"
#include "core/diagnostics.h"

namespace lq73 {

bool RunControlRequest(const ControlRow &row, const void *in, void *out, int32_t failArgument) {
  if (row.deviceCheck != DeviceCheck::None && !DeviceIsOpen()) {
    if (row.deviceCheck == DeviceCheck::Box) ShowErrorBox(L"Invalid device handle");
    return false;
  }

  uint32_t u32ReturnBytes = 0;
  int32_t accepted = 0;
  DWORD lastError = 0;
  if (!caminterface::CallEntry<caminterface::Cam_DeviceIOCtrlFn>(
          "Cam_DeviceIOCtrl", accepted, lastError, hDevice.load(), row.code,
          row.inSize ? const_cast<void *>(in) : nullptr, row.inSize,
          row.outSize ? out : nullptr, row.outSize, &u32ReturnBytes)) {
    if (row.accessText) ShowErrorBox(row.accessText);
    return false;
  }
  if (accepted == 0) {
    if (row.failText) {
      switch (row.failDetail) {
        case FailDetail::None: ShowErrorBox(row.failText); break;
        case FailDetail::LastError: ShowErrorBox(row.failText, static_cast<int>(lastError)); break;
        case FailDetail::Argument: ShowErrorBox(row.failText, static_cast<int>(failArgument)); break;
      }
    }
    return false;
  }
  return true;
}

}  // namespace lq73
