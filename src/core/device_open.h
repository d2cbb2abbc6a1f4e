// Opening and closing the camera; shared by the open by USB identity and the
// model-verified open.
#pragma once

#include <cstdint>

namespace uvclq73::lib {

// Loads cam_interface.dll into hCamInterface and checks that it has
// Cam_OpenDevice; shows the box and returns false when either fails.
bool loadInterfaceForOpen();

// Up to three Cam_OpenDevice attempts, with a run-log note and a reset after
// every failed one. The camera open before stays the device until an attempt
// succeeds (it is then replaced) or all three fail (none is open then). An
// interface library that a close on another thread unloaded meanwhile is
// loaded again. Shows the final box and returns false when all three fail.
bool openWithRetry(uint16_t vendorId, uint16_t productId);

// Cam_ResetDevice; false (with a box) on failure.
bool ResetDevice(uint16_t vendorId, uint16_t productId);

}  // namespace uvclq73::lib
