// camsim_ioctl.cpp - Cam_DeviceIOCtrl of the simulated camera. As strict as a
// real driver: exact buffer sizes per control code, no slack.
#include <string.h>

#include "camsim_internal.h"
#include "camsim_profile.h"

namespace {

struct CodeSizes {
  uint32_t code, inSize, outSize;
};

const CodeSizes kCodes[] = {
    {0x1002, 0, 32},  // device ID record
    {0x1005, 0, 20},  // property page
    {0xA002, 4, 0},   // set LED level
    {0xA003, 0, 4},   // get standby time
    {0xA004, 4, 0},   // set standby time
    {0xC006, 0, 0},   // trigger AF
    {0xC00C, 1, 0},   // sensor state
    {0xD001, 0, 0},   // open sensor
    {0xD002, 0, 0},   // close sensor
    {0xE014, 1, 0},   // standard setting mode
    {0xE026, 8, 0},   // set exposure
    {0xE027, 0, 8},   // get exposure
};

const CodeSizes *findCode(uint32_t code) {
  for (const CodeSizes &c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

uint32_t get32(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool isOpen(const CamSimState *s, int32_t h) {
  if (h == -1) return false;
  for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i)
    if (s->openHandles[i] == h) return true;
  return false;
}

// Carries the request out; returns the reply length in reply[].
uint32_t perform(CamSimState *s, uint32_t code, const uint8_t *in, uint8_t *reply) {
  switch (code) {
    case 0x1002:
      memcpy(reply, s->deviceId, 32);
      return 32;
    case 0x1005:
      camsimLivelyUpdate(s);
      memcpy(reply, s->propertyPage, 20);
      reply[19] |= camsimTakeEvents(s);
      return 20;
    case 0xA002:
      s->ledLevel = int32_t(get32(in));
      s->propertyPage[16] = in[0];
      return 0;
    case 0xA003:
      put32(reply, s->standbyTime);
      return 4;
    case 0xA004:
      s->standbyTime = get32(in);
      return 0;
    case 0xC006:
      ++s->afTriggers;
      return 0;
    case 0xC00C:
      s->sensorState = in[0];
      return 0;
    case 0xD001:
      s->sensorOpen = 1;
      return 0;
    case 0xD002:
      s->sensorOpen = 0;
      return 0;
    case 0xE014:
      s->settingMode = in[0];
      return 0;
    case 0xE026:
      s->exposureValue = get32(in);
      s->exposureMode = get32(in + 4);
      return 0;
    case 0xE027:
      camsimLivelyUpdate(s);
      put32(reply, s->exposureValue);
      put32(reply + 4, s->exposureMode);
      return 8;
  }
  return 0;
}

// Everything after the delay, under the lock. False on a refusal, with its
// last-error in *err (a scripted refusal may carry 0).
bool request(CamSimState *s, int32_t handle, uint32_t code, const void *in, uint32_t inSize,
             void *out, uint32_t outSize, uint32_t *bytesReturned, uint32_t *err) {
  const CodeSizes *sizes = findCode(code);
  if (!isOpen(s, handle))
    *err = ERROR_INVALID_HANDLE;
  else if (!sizes)
    *err = ERROR_NOT_SUPPORTED;
  else if (inSize != sizes->inSize || outSize != sizes->outSize ||
           (in == nullptr) != (inSize == 0) || (out == nullptr) != (outSize == 0) ||
           bytesReturned == nullptr)
    *err = ERROR_INVALID_PARAMETER;
  else if ((s->refuseCode == code || s->refuseCode == 0xFFFFFFFFu) && s->refuseCount != 0) {
    if (s->refuseCount > 0) --s->refuseCount;
    *err = s->refuseLastError;
  } else if (camsimRefuseInput(s, code, in, inSize)) {
    *err = ERROR_GEN_FAILURE;
  } else if (!camsimFaultRefuse(s, err)) {
    *err = 0;
    uint8_t reply[32];
    uint32_t n = perform(s, code, static_cast<const uint8_t *>(in), reply);
    camsimRaiseEvents(s, code);
    if (s->shortReplyCode == code && s->shortReplyBytes < n) n = s->shortReplyBytes;
    if (n) memcpy(out, reply, n);
    *bytesReturned = n;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int32_t camsimIoctl(int32_t handle, uint32_t code, void *in, uint32_t inSize, void *out,
                               uint32_t outSize, uint32_t *bytesReturned) {
  CamSimState *s = camsimState();
  CamSimCall c = camsimBegin(s, kCamSimCallIoctl);
  c.handle = handle;
  c.code = code;
  c.inSize = inSize;
  c.outSize = outSize;
  c.inNull = in == nullptr;
  c.outNull = out == nullptr;
  c.countNull = bytesReturned == nullptr;
  if (in) memcpy(c.in, in, inSize < CAMSIM_MAX_IN_BYTES ? inSize : CAMSIM_MAX_IN_BYTES);

  // The request takes its time before the camera sees it, so a close racing
  // it shows as a refused request; the lock is never held while sleeping.
  uint32_t recordedError, recordedMs;  // CAMSIM_PROFILE's outcome of this call
  const int recordedFailure =
      camsimProfileNext(kCamSimCallIoctl, code, &recordedError, &recordedMs);
  camsimLock(s);
  DWORD delay = s->delayMs + camsimFaultDelay(s) + recordedMs;
  camsimUnlock(s);
  if (delay) Sleep(delay);
  // A wedged camera: the request does not come back until the test lets go.
  camsimHoldIfScripted(s, kCamSimCallIoctl, code, 0);

  uint32_t err;
  camsimLock(s);
  bool ok =
      !recordedFailure && request(s, handle, code, in, inSize, out, outSize, bytesReturned, &err);
  if (recordedFailure) err = recordedError;
  DWORD hold = code == s->holdAfterCode ? s->holdAfterMs : 0;
  camsimUnlock(s);
  // The camera has taken the request; its caller does not know yet.
  if (hold) Sleep(hold);
  camsimHoldIfScripted(s, kCamSimCallIoctl, code, 1);
  return camsimFinish(s, &c, ok ? 1 : 0, !ok, err);
}
