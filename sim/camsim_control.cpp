// camsim_control.cpp - test-side scripting of the simulated camera.
#include "camsim_control.h"

#include <cstring>

namespace uvclq73::sim {

namespace {

void copyPadded(uint8_t *dst, const char *src, size_t n) {
  size_t len = src ? strnlen(src, n) : 0;
  memcpy(dst, src, len);
  memset(dst + len, 0, n - len);
}

// A test program, and whatever it starts, gets a camera of its own process
// unless it names a shared instance: never the prefix's persistent device,
// which belongs to the user. Set before main, so before any load of
// cam_interface.dll.
const bool kPrivateCamera = [] {
  if (GetEnvironmentVariableW(L"CAMSIM_INSTANCE", nullptr, 0) == 0)
    SetEnvironmentVariableW(L"CAMSIM_PRIVATE", L"1");
  return true;
}();

}  // namespace

State &state() { return *camsimState(); }

void reset() { camsimReset(&state()); }

void setPage(const Page &p) {
  Guard g;
  uint8_t *b = state().propertyPage;
  b[8] = uint8_t(p.zoom);
  b[9] = uint8_t(p.zoom >> 8);
  b[10] = uint8_t(p.af);
  b[11] = uint8_t(p.af >> 8);
  b[16] = p.led;
  b[18] = p.userActive;
  b[19] = p.flags;
}

Page page() {
  Guard g;
  const uint8_t *b = state().propertyPage;
  return Page{uint16_t(b[8] | b[9] << 8), uint16_t(b[10] | b[11] << 8), b[16], b[18], b[19]};
}

void setModelCode(const char *four) {
  Guard g;
  copyPadded(state().deviceId, four, 4);
}

void setSerial(const char *sixteen) {
  Guard g;
  copyPadded(state().deviceId + 16, sixteen, 16);
}

void setDeviceIdRecord(const uint8_t (&record)[32]) {
  Guard g;
  memcpy(state().deviceId, record, 32);
}

void setIdentity(uint32_t vendorId, uint32_t productId) {
  Guard g;
  state().usbVendorId = vendorId;
  state().usbProductId = productId;
}

void failNextOpens(uint32_t n) {
  Guard g;
  state().openFailures = n;
}

void setResetResult(int32_t result) {
  Guard g;
  state().resetResult = result;
}

void refuse(uint32_t code, uint32_t lastError, int32_t count) {
  Guard g;
  State &s = state();
  s.refuseCode = code;
  s.refuseLastError = lastError;
  s.refuseCount = count;
}

void clearRefusal() { refuse(0, 0, -1); }

void setDelay(uint32_t ms) {
  Guard g;
  state().delayMs = ms;
}

void holdAfter(uint32_t code, uint32_t ms) {
  Guard g;
  state().holdAfterCode = code;
  state().holdAfterMs = ms;
}

void setResetDelay(uint32_t ms) {
  Guard g;
  state().resetDelayMs = ms;
}

void holdCalls(uint32_t entry, uint32_t code, int hold, bool afterTaken) {
  Guard g;
  const auto k = static_cast<size_t>(hold);
  state().holdEntry[k] = entry;
  state().holdCode[k] = code;
  state().holdTaken[k] = afterTaken ? 1 : 0;
  InterlockedExchange(&state().holding[k], 1);
}

void releaseHeld(int hold) {
  for (int k = 0; k < 2; ++k)
    if (hold < 0 || hold == k) InterlockedExchange(&state().holding[k], 0);
}

bool waitHeld(LONG n, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (state().heldNow < n) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

void shortReply(uint32_t code, uint32_t bytes) {
  Guard g;
  state().shortReplyCode = code;
  state().shortReplyBytes = bytes;
}

void setExposure(uint32_t value, uint32_t mode) {
  Guard g;
  state().exposureValue = value;
  state().exposureMode = mode;
}

void setStandbyTime(uint32_t time) {
  Guard g;
  state().standbyTime = time;
}

void setLively(bool on) {
  Guard g;
  state().lively = on;
  state().livelyStartTick = on ? GetTickCount() : 0;
}

void setEventReads(uint32_t reads) {
  Guard g;
  state().eventReads = reads;
  state().afEventReadsLeft = 0;
  state().aeEventReadsLeft = 0;
}

void setFaults(uint32_t seed, uint32_t refusePermille, uint32_t openFailPermille,
               uint32_t resetFailPermille, uint32_t maxDelayMs) {
  Guard g;
  State &s = state();
  s.faultSeed = seed;
  s.faultRefusePermille = refusePermille;
  s.faultOpenFailPermille = openFailPermille;
  s.faultResetFailPermille = resetFailPermille;
  s.faultMaxDelayMs = maxDelayMs;
}

std::vector<int32_t> openHandles() {
  Guard g;
  std::vector<int32_t> open;
  for (int32_t h : state().openHandles)
    if (h != -1) open.push_back(h);
  return open;
}

std::vector<Call> calls() {
  Guard g;
  const State &s = state();
  uint32_t n = uint32_t(s.callCount);
  if (n > CAMSIM_LOG_CAPACITY) n = CAMSIM_LOG_CAPACITY;
  return std::vector<Call>(s.calls, s.calls + n);
}

std::vector<Call> calls(uint32_t entry) {
  std::vector<Call> all = calls(), out;
  for (const Call &c : all)
    if (c.entry == entry) out.push_back(c);
  return out;
}

std::vector<Call> ioctls(uint32_t code) {
  std::vector<Call> out;
  for (const Call &c : calls(kCamSimCallIoctl))
    if (c.code == code) out.push_back(c);
  return out;
}

void clearCalls() {
  Guard g;
  InterlockedExchange(&state().callCount, 0);
}

bool interfaceLoaded() {
  if (sizeof(void *) == 4) return GetModuleHandleW(L"cam_interface.dll") != nullptr;
  // A 64-bit test's camera is driven by its helper process: loaded there
  // means attached more often than detached.
  Guard guard;
  return state().attaches > state().detaches;
}

void forgetEndedHelper() {
  Guard guard;
  state().detaches = state().attaches;
  InterlockedExchange(&state().inside, 0);
}

bool waitInside(DWORD timeoutMs, DWORD pollMs) {
  const DWORD start = GetTickCount();
  while (state().inside == 0) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(pollMs);
  }
  return true;
}

}  // namespace uvclq73::sim
