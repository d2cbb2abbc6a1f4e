// camsim_profile.h - a recording of a real camera (docs/recording.md) as the
// simulated camera's profile: CAMSIM_PROFILE names the recording, and the
// camera is the one recorded. Its identity, device ID record, property page,
// exposure and standby time make a fresh camera; its calls' outcomes (which
// requests it refused, with which last-error, how long each took) are
// replayed in order, code by code, from each load of cam_interface.dll.
// A recording that is cut, corrupted or of a newer format is refused whole:
// the camera never opens, and stderr says why.
//
// Plain data and the process heap only: the DLL is loaded and unloaded at
// every open and close, and must not carry the C++ runtime's per-load state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "camsim.h"

namespace uvclq73::sim {

// One recorded call: whether it succeeded, its last-error, how long it took.
struct Outcome {
  uint32_t ok;
  uint32_t lastError;
  uint32_t delayMs;
};

struct Outcomes {
  Outcome *items;
  uint32_t count, capacity;
};

struct CodeOutcomes {
  uint32_t code;
  Outcomes calls;
};

constexpr uint32_t kProfileMaxCodes = 64;
constexpr size_t kProfileProblemSize = 320;

struct Profile {
  bool hasIdentity;
  uint32_t vendorId, productId;
  // The first reply to each of these reads: the camera as it was found.
  bool hasDeviceId;
  uint8_t deviceId[32];
  bool hasPage;
  uint8_t page[20];
  bool hasExposure;
  uint32_t exposureValue, exposureMode;
  bool hasStandbyTime;
  uint32_t standbyTime;
  Outcomes opens, resets;
  CodeOutcomes requests[kProfileMaxCodes];
  uint32_t codes;
};

// Reads a whole recording into profile (zero it first; release it with
// releaseProfile). False with the reason in problem ("line 7: ...") and
// profile untouched when it is refused.
bool readProfile(const wchar_t *path, Profile &profile, char (&problem)[kProfileProblemSize]);
void releaseProfile(Profile &profile);
// The recorded calls of a control code; null when it has none.
const Outcomes *requestsOf(const Profile &profile, uint32_t code);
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
// The section of the camera CAMSIM_PROFILE names, one per recording and
// process; 0 without CAMSIM_PROFILE.
int camsimProfileSection(wchar_t *name, size_t size);
// Frees this module's profile (DLL unload).
void camsimProfileRelease(void);
}
