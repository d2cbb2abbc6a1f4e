// camsim_device.cpp - open, reset and close of the simulated camera, and the
// call log they and the control requests write.
#include "camsim_internal.h"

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

extern "C" CamSimCall camsim_begin(CamSimState *s, uint32_t entry) {
  InterlockedIncrement(&s->inside);
  CamSimCall c = {};
  c.entry = entry;
  c.threadId = GetCurrentThreadId();
  c.tick = GetTickCount();
  return c;
}

extern "C" int32_t camsim_finish(CamSimState *s, CamSimCall *c, int32_t result, int failed,
                                 uint32_t lastError) {
  c->result = result;
  c->lastError = failed ? lastError : 0;
  camsim_lock(s);
  LONG index = InterlockedIncrement(&s->callCount) - 1;
  if (index >= 0 && uint32_t(index) < CAMSIM_LOG_CAPACITY) s->calls[index] = *c;
  camsim_unlock(s);
  InterlockedDecrement(&s->inside);
  if (failed) SetLastError(lastError);
  return result;
}

extern "C" int32_t camsim_open(uint32_t vendorId, uint32_t productId, int32_t third) {
  CamSimState *s = camsim_state();
  CamSimCall c = camsim_begin(s, CAMSIM_CALL_OPEN);
  c.arg0 = vendorId;
  c.arg1 = productId;
  c.arg2 = uint32_t(third);

  camsim_hold_if_scripted(s, CAMSIM_CALL_OPEN, 0, 0);
  int32_t h = -1;
  camsim_lock(s);
  // Only the camera's own identity finds it; scripted failures wait for it.
  const bool present = vendorId == s->usbVendorId && productId == s->usbProductId;
  if (present && s->openFailures > 0)
    --s->openFailures;
  else if (present && !camsim_fault_open(s)) {
    h = s->nextHandle++;
    addHandle(s, h);
  }
  camsim_unlock(s);
  return camsim_finish(s, &c, h, h == -1, ERROR_DEVICE_NOT_CONNECTED);
}

extern "C" int32_t camsim_reset_device(uint32_t vendorId, uint32_t productId) {
  CamSimState *s = camsim_state();
  CamSimCall c = camsim_begin(s, CAMSIM_CALL_RESET);
  c.arg0 = vendorId;
  c.arg1 = productId;

  camsim_lock(s);
  DWORD delay = s->resetDelayMs;
  camsim_unlock(s);
  if (delay) Sleep(delay);  // a reset takes its time; the lock is not held meanwhile
  camsim_hold_if_scripted(s, CAMSIM_CALL_RESET, 0, 0);
  camsim_lock(s);
  int32_t r = camsim_fault_reset(s) ? 0 : s->resetResult;
  camsim_unlock(s);
  return camsim_finish(s, &c, r, r == 0, ERROR_GEN_FAILURE);
}

extern "C" int32_t camsim_close(int32_t handle) {
  CamSimState *s = camsim_state();
  CamSimCall c = camsim_begin(s, CAMSIM_CALL_CLOSE);
  c.handle = handle;

  camsim_hold_if_scripted(s, CAMSIM_CALL_CLOSE, 0, 0);
  camsim_lock(s);
  bool known = removeHandle(s, handle);
  camsim_unlock(s);
  return camsim_finish(s, &c, known ? 1 : 0, !known, ERROR_INVALID_HANDLE);
}
