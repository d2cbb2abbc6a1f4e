// Control codes of Cam_DeviceIOCtrl.
#pragma once

#include <cstdint>

namespace uvclq73::lib {

enum ControlCode : uint32_t {
  CAM_IOCTL_GET_DEVICE_ID = 0x1002,         // out 32: DeviceIdRecord
  CAM_IOCTL_GET_PROPERTY_PAGE = 0x1005,     // out 20: DshowPropertyPage
  CAM_IOCTL_SET_LED = 0xA002,               // in 4: LED level
  CAM_IOCTL_GET_STANDBY_TIME = 0xA003,      // out 4: standby time
  CAM_IOCTL_SET_STANDBY_TIME = 0xA004,      // in 4: standby time
  CAM_IOCTL_TRIGGER_AF = 0xC006,            // no buffers
  CAM_IOCTL_SET_SENSOR_STATE = 0xC00C,      // in 1: 2 standby, 3 resume
  CAM_IOCTL_OPEN_SENSOR = 0xD001,           // no buffers
  CAM_IOCTL_CLOSE_SENSOR = 0xD002,          // no buffers
  CAM_IOCTL_SET_STANDARD_SETTING = 0xE014,  // in 1: setting mode
  CAM_IOCTL_SET_EXPOSURE = 0xE026,          // in 8: ExposureRecord
  CAM_IOCTL_GET_EXPOSURE = 0xE027,          // out 8: ExposureRecord
};

}  // namespace uvclq73::lib
