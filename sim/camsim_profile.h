// camsim_profile.h - a recording of a real camera (docs/recording.md) as the
// simulated camera's profile: CAMSIM_PROFILE names the recording, and the
// camera is the one recorded. Its identity, device ID record, property page,
// exposure and standby time make a fresh camera; its calls' outcomes (which
// requests it refused, with which last-error, how long each took) are
// replayed in order, code by code, from each load of cam_interface.dll.
// A recording that is cut, corrupted or of a newer format is refused whole:
// the camera never opens, and stderr says why.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "camsim.h"

namespace uvclq73::sim {

// One recorded call: whether it succeeded, its last-error, how long it took.
struct Outcome {
  bool ok = true;
  uint32_t lastError = 0;
  uint32_t delayMs = 0;
};

struct CodeOutcomes {
  uint32_t code = 0;
  std::vector<Outcome> calls;
};

struct Profile {
  bool hasIdentity = false;
  uint32_t vendorId = 0, productId = 0;
  // The first reply to each of these reads: the camera as it was found.
  bool hasDeviceId = false;
  uint8_t deviceId[32] = {};
  bool hasPage = false;
  uint8_t page[20] = {};
  bool hasExposure = false;
  uint32_t exposureValue = 0, exposureMode = 0;
  bool hasStandbyTime = false;
  uint32_t standbyTime = 0;
  std::vector<Outcome> opens, resets;
  std::vector<CodeOutcomes> requests;
};

// Reads a whole recording; false with the reason in problem ("line 7: ...")
// and profile untouched when it is refused.
bool readProfile(const wchar_t *path, Profile &profile, std::string &problem);
// Makes the state's camera the recorded one: call with the state's lock
// held, or before the state is published.
void applyProfile(CamSimState *s, const Profile &profile);

}  // namespace uvclq73::sim

extern "C" {
// Of the recording CAMSIM_PROFILE names, read once per module: the camera of
// a fresh state (nothing without CAMSIM_PROFILE). Called with the lock held.
void camsimProfileCamera(CamSimState *s);
// The recorded outcome of the next call of entry (and, for a request, code):
// 1 when it failed, with its last-error; delayMs is how long it took. Every
// call fails with ERROR_BAD_FORMAT when the recording was refused.
int camsimProfileNext(uint32_t entry, uint32_t code, uint32_t *lastError, uint32_t *delayMs);
// The section of the camera CAMSIM_PROFILE names, one per recording; 0
// without CAMSIM_PROFILE.
int camsimProfileSection(wchar_t *name, size_t size);
}
