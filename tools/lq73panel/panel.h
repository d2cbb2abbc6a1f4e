// The panel window: a camera opened on the C++ layer, what it reports, a
// control for every operation, and a list of the poller's messages, the
// boxes the library raised and the operations done.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "UvcLq73.hpp"

namespace uvclq73::panel {

struct PanelOptions {
  enum Open { kModel, kUsb, kNothing } open = kModel;
  uint32_t selector = LQ73_MODEL_3322;
  uvclq73::UsbId usb{LQ73_VENDOR_ID, 0xA002};
  bool dismissBoxes = false;  // report boxes in the list only, never show them
  // When set: after captureAfterMs the panel writes a BMP of itself there and
  // closes.
  std::wstring capturePath;
  DWORD captureAfterMs = 0;
};

// Creates and shows the panel; null when the window could not be made.
// The message loop that serves it is the caller's (with IsDialogMessage for
// the keyboard: Tab, and Escape to end); the process may end once the loop
// ends (the panel has closed its camera by then).
HWND createPanel(const PanelOptions &options);

}  // namespace uvclq73::panel
