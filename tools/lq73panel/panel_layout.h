// Where the panel's controls are and what they say: the window's client
// size and the controls made in it. What they do is panel_window.h's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "UvcLq73.hpp"
#include "panel_ids.h"

namespace uvclq73::panel {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 545;

// Controls that act on an open camera.
constexpr int kCameraControls[] = {
    IDC_CLOSE,          IDC_READ,          IDC_AF,           IDC_LED_EDIT,    IDC_LED_SET,
    IDC_EXP_EDIT,       IDC_EXP_MODE,      IDC_EXP_SET,      IDC_SENSOR_OPEN, IDC_SENSOR_CLOSE,
    IDC_SENSOR_STANDBY, IDC_SENSOR_RESUME, IDC_STANDBY_EDIT, IDC_STANDBY_SET, IDC_SETTING,
    IDC_SETTING_SET,
};

// What the camera reports: a label and, beside it, a value.
struct Field {
  const wchar_t *label;
  int id;
  int x, y, width;
};

struct SensorButton {
  int id;
  uvclq73::SensorAction action;
  const wchar_t *label;  // the list names the action as lq73ctl's sensor command does
};

extern const Field kFields[8];
extern const SensorButton kSensorButtons[4];

// Makes every control of the panel in window; the model list selects
// selector, the USB edit shows usb.
void buildControls(HWND window, uint32_t selector, uvclq73::UsbId usb);

}  // namespace uvclq73::panel
