// camsim_device.cpp - open, reset and close of the simulated camera, and the
// call log they and the control requests write.
#include "camsim_internal.h"
#include "camsim_profile.h"

namespace {

// Open handles stay in slot order oldest first, so a full table drops the
// oldest.
void addHandle(CamSimState *s, int32_t h) {
  unsigned i = 0;
  while (i < CAMSIM_MAX_OPEN_HANDLES && s->openHandles[i] != -1) ++i;
  if (i == CAMSIM_MAX_OPEN_HANDLES) {
    for (i = 1; i < CAMSIM_MAX_OPEN_HANDLES; ++i) s->openHandles[i - 1] = s->openHandles[i];
    i = CAMSIM_MAX_OPEN_HANDLES - 1;
  }
  s->openHandles[i] = h;
}

bool removeHandle(CamSimState *s, int32_t h) {
  if (h == -1)  // marks a free slot, never a handle
    return false;
  for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i) {
    if (s->openHandles[i] != h) continue;
    for (; i + 1 < CAMSIM_MAX_OPEN_HANDLES; ++i) s->openHandles[i] = s->openHandles[i + 1];
    s->openHandles[CAMSIM_MAX_OPEN_HANDLES - 1] = -1;
    return true;
  }
  return false;
}

}  // namespace

extern "C" CamSimCall camsimBegin(CamSimState *s, uint32_t entry) {
  InterlockedIncrement(&s->inside);
  CamSimCall c = {};
  c.entry = entry;
  c.threadId = GetCurrentThreadId();
  c.tick = GetTickCount();
  return c;
}

extern "C" int32_t camsimFinish(CamSimState *s, CamSimCall *c, int32_t result, int failed,
                                uint32_t lastError) {
  c->result = result;
  c->lastError = failed ? lastError : 0;
  camsimLock(s);
  LONG index = InterlockedIncrement(&s->callCount) - 1;
  if (index >= 0 && uint32_t(index) < CAMSIM_LOG_CAPACITY) s->calls[index] = *c;
  camsimUnlock(s);
  InterlockedDecrement(&s->inside);
  if (failed) SetLastError(lastError);
  return result;
}

extern "C" int32_t camsimOpen(uint32_t vendorId, uint32_t productId, int32_t third) {
  CamSimState *s = camsimState();
  CamSimCall c = camsimBegin(s, kCamSimCallOpen);
  c.arg0 = vendorId;
  c.arg1 = productId;
  c.arg2 = uint32_t(third);

  camsimHoldIfScripted(s, kCamSimCallOpen, 0, 0);
  uint32_t recordedError, recordedMs;  // CAMSIM_PROFILE's outcome of this call
  const int recordedFailure = camsimProfileNext(kCamSimCallOpen, 0, &recordedError, &recordedMs);
  if (recordedMs) Sleep(recordedMs);
  int32_t h = -1;
  camsimLock(s);
  // Only the camera's own identity finds it; scripted failures wait for it.
  const bool present =
      !recordedFailure && vendorId == s->usbVendorId && productId == s->usbProductId;
  if (present && s->openFailures > 0)
    --s->openFailures;
  else if (present && !camsimFaultOpen(s)) {
    h = s->nextHandle++;
    addHandle(s, h);
  }
  camsimUnlock(s);
  return camsimFinish(s, &c, h, h == -1,
                      recordedFailure ? recordedError : uint32_t(ERROR_DEVICE_NOT_CONNECTED));
}

extern "C" int32_t camsimResetDevice(uint32_t vendorId, uint32_t productId) {
  CamSimState *s = camsimState();
  CamSimCall c = camsimBegin(s, kCamSimCallReset);
  c.arg0 = vendorId;
  c.arg1 = productId;

  camsimLock(s);
  DWORD delay = s->resetDelayMs;
  camsimUnlock(s);
  if (delay) Sleep(delay);  // a reset takes its time; the lock is not held meanwhile
  camsimHoldIfScripted(s, kCamSimCallReset, 0, 0);
  uint32_t recordedError, recordedMs;
  const int recordedFailure = camsimProfileNext(kCamSimCallReset, 0, &recordedError, &recordedMs);
  if (recordedMs) Sleep(recordedMs);
  camsimLock(s);
  int32_t r = recordedFailure || camsimFaultReset(s) ? 0 : s->resetResult;
  camsimUnlock(s);
  return camsimFinish(s, &c, r, r == 0,
                      recordedFailure ? recordedError : uint32_t(ERROR_GEN_FAILURE));
}

extern "C" int32_t camsimClose(int32_t handle) {
  CamSimState *s = camsimState();
  CamSimCall c = camsimBegin(s, kCamSimCallClose);
  c.handle = handle;

  camsimHoldIfScripted(s, kCamSimCallClose, 0, 0);
  camsimLock(s);
  bool known = removeHandle(s, handle);
  camsimUnlock(s);
  return camsimFinish(s, &c, known ? 1 : 0, !known, ERROR_INVALID_HANDLE);
}
