// The exports of the 64-bit UvcLq73.dll (one row each in export_list.h): each
// one a request to the 32-bit helper, whose UvcLq73.dll does the work and
// shows any box.
#include <windows.h>

#include "UvcLq73.h"
#include "lib64/helper.h"
#include "protocol.h"

namespace {

using namespace uvclq73::bridge;

Request make(Op op, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0,
             int32_t a4 = 0) {
  return Request{op, 0, {a0, a1, a2, a3, a4}, 0};
}

// The call's result, or `failed` after a fault of the bridge.
int32_t call(const Request &request, int32_t failed = 0) {
  Reply reply;
  return forward(request, reply) ? reply.result : failed;
}

int32_t asInt(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

extern "C" {

LQ73_EXPORT int32_t LQ73_API Lq73_OpenDevice(uint32_t usbId) {
  return call(make(kOpenDevice, asInt(usbId)));
}

LQ73_EXPORT int32_t LQ73_API Lq73_OpenVorixDevice(uint32_t selector) {
  return call(make(kOpenVorixDevice, asInt(selector)));
}

LQ73_EXPORT int32_t LQ73_API Lq73_CloseDevice(void) {
  // Without a helper no camera is open: the silent 0 of a close of nothing.
  if (!helperRunning()) return 0;
  return call(make(kCloseDevice));
}

LQ73_EXPORT char LQ73_API Lq73_ReadHardWareSN(int32_t index) {
  return static_cast<char>(call(make(kReadHardWareSN, index), 'F'));
}

LQ73_EXPORT int32_t LQ73_API Lq73_GetLEDValue(int32_t *level) {
  Request request = make(kGetLEDValue, level ? *level : 0);
  if (!level) request.flags = kFirstNull;
  Reply reply;
  if (!forward(request, reply)) return 0;
  if (level) *level = reply.out[0];
  return reply.result;
}

LQ73_EXPORT uint8_t LQ73_API UserActiveCheck(void) {
  return static_cast<uint8_t>(call(make(kUserActiveCheck)));
}

LQ73_EXPORT int32_t LQ73_API Lq73_TrigSingleAF(void) { return call(make(kTrigSingleAF)); }

LQ73_EXPORT int32_t LQ73_API Lq73_SetLEDValue(int32_t level) {
  return call(make(kSetLEDValue, level));
}

LQ73_EXPORT int32_t LQ73_API Lq73_GetExpValue(int32_t *value, int32_t *mode) {
  Request request = make(kGetExpValue, value ? *value : 0, mode ? *mode : 0);
  request.flags = (value ? 0u : kFirstNull) | (mode ? 0u : kSecondNull);
  Reply reply;
  if (!forward(request, reply)) return 0;
  if (value) *value = reply.out[0];
  if (mode) *mode = reply.out[1];
  return reply.result;
}

LQ73_EXPORT int32_t LQ73_API Lq73_SetExpValue(int32_t value, int32_t mode) {
  return call(make(kSetExpValue, value, mode));
}

LQ73_EXPORT int32_t LQ73_API Lq73_OpenSensor(void) { return call(make(kOpenSensor)); }
LQ73_EXPORT int32_t LQ73_API Lq73_CloseSensor(void) { return call(make(kCloseSensor)); }
LQ73_EXPORT int32_t LQ73_API Lq73_StandbySensor(void) { return call(make(kStandbySensor)); }
LQ73_EXPORT int32_t LQ73_API Lq73_ResumeSensor(void) { return call(make(kResumeSensor)); }

LQ73_EXPORT uint32_t LQ73_API Lq73_GetSensorStandbyTime(void) {
  return static_cast<uint32_t>(call(make(kGetSensorStandbyTime)));
}

LQ73_EXPORT int32_t LQ73_API Lq73_SetSensorStandbyTime(uint32_t time) {
  return call(make(kSetSensorStandbyTime, asInt(time)));
}

LQ73_EXPORT int32_t LQ73_API Lq73_SetSensorSetting(int32_t mode) {
  return call(make(kSetSensorSetting, mode));
}

LQ73_EXPORT int32_t LQ73_API Lq73_SetDetectMsg(int32_t af, int32_t led, int32_t zoom,
                                               int32_t afFlag, int32_t ae) {
  // The switches need no camera, so they start no helper: the next helper
  // gets them when it starts.
  const int32_t switches[5] = {af, led, zoom, afFlag, ae};
  return forwardSwitches(switches);
}

LQ73_EXPORT int32_t LQ73_API Lq73_StartThreadToDetectPropChange(void *window) {
  // Window handles carry 32 significant bits, valid in the 32-bit helper.
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  const int32_t started = call(make(kStartThreadToDetectPropChange, asInt(handle)));
  // Its boxes come to the box channel, opened before the start.
  if (started == 1) serveBoxChannel();
  return started;
}

}  // extern "C"
