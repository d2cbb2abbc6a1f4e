// Opening and closing the camera; shared by the open by USB identity and the
// model-verified open.
#pragma once

#include <cstdint>

namespace lq73 {

// Loads cam_interface.dll into hCamInterface and checks that it has
// Cam_OpenDevice; shows the box and returns false when either fails.
bool LoadInterfaceForOpen();

// Up to three Cam_OpenDevice attempts, each stored in hDevice at once, with
// a run-log note and a reset after every failed one. Shows the final box and
// returns false when all three fail.
bool OpenWithRetry(uint16_t vendorId, uint16_t productId);

// Cam_ResetDevice; 1 on success, 0 (with a box) on failure.
int32_t ResetDevice(uint16_t vendorId, uint16_t productId);

}  // namespace lq73
