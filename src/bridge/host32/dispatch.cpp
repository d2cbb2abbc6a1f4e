#include "host32/dispatch.h"

namespace uvclq73::bridge::host32 {

using namespace uvclq73::bridge;

// Written out per export, since each passes its arguments its own way: one
// case per row of export_list.h. -Wswitch-enum names an operation that has
// none.
constexpr int kDispatchedCalls = 19;
static_assert(kDispatchedCalls == uvclq73::lib::kExportCount,
              "Dispatch has a case for each export: give a new export its case");

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"

Reply dispatch(const Library &lib, const Request &rq) {
  Reply reply = {kOk, 0, {0, 0}};
  const int32_t *a = rq.arg;
  const auto u = [a](int i) { return static_cast<uint32_t>(a[i]); };
  switch (static_cast<Op>(rq.op)) {
    case kOpenDevice:
      reply.result = lib.OpenDevice(u(0));
      break;
    case kOpenVorixDevice:
      reply.result = lib.OpenVorixDevice(u(0));
      break;
    case kCloseDevice:
      reply.result = lib.CloseDevice();
      break;
    case kReadHardWareSN:
      // The character travels sign-extended; the 64-bit side cuts it back.
      reply.result = lib.ReadHardWareSN(a[0]);  // NOLINT(bugprone-signed-char-misuse)
      break;
    case kGetLEDValue: {
      // The host's own value goes in, so a call that writes nothing leaves
      // it as it was.
      int32_t level = a[0];
      reply.result = lib.GetLEDValue((rq.flags & kFirstNull) ? nullptr : &level);
      reply.out[0] = level;
      break;
    }
    case kUserActiveCheck:
      reply.result = lib.UserActiveCheck();
      break;
    case kTrigSingleAF:
      reply.result = lib.TrigSingleAF();
      break;
    case kSetLEDValue:
      reply.result = lib.SetLEDValue(a[0]);
      break;
    case kGetExpValue: {
      int32_t value = a[0], mode = a[1];
      reply.result = lib.GetExpValue((rq.flags & kFirstNull) ? nullptr : &value,
                                     (rq.flags & kSecondNull) ? nullptr : &mode);
      reply.out[0] = value;
      reply.out[1] = mode;
      break;
    }
    case kSetExpValue:
      reply.result = lib.SetExpValue(a[0], a[1]);
      break;
    case kOpenSensor:
      reply.result = lib.OpenSensor();
      break;
    case kCloseSensor:
      reply.result = lib.CloseSensor();
      break;
    case kStandbySensor:
      reply.result = lib.StandbySensor();
      break;
    case kResumeSensor:
      reply.result = lib.ResumeSensor();
      break;
    case kGetSensorStandbyTime:
      reply.result = static_cast<int32_t>(lib.GetSensorStandbyTime());
      break;
    case kSetSensorStandbyTime:
      reply.result = lib.SetSensorStandbyTime(u(0));
      break;
    case kSetSensorSetting:
      reply.result = lib.SetSensorSetting(a[0]);
      break;
    case kSetDetectMsg:
      reply.result = lib.SetDetectMsg(a[0], a[1], a[2], a[3], a[4]);
      break;
    case kStartThreadToDetectPropChange:
      // A window handle has the same 32 significant bits in either process.
      reply.result = lib.StartThreadToDetectPropChange(reinterpret_cast<void *>(u(0)));
      break;
    case kNoCall:
    case kCallsEnd:
    case kNewChannel:
    case kBoxAnswer:
    case kBoxChannel:
    default:
      reply.status = kBadRequest;
      break;
  }
  return reply;
}

#pragma GCC diagnostic pop

}  // namespace uvclq73::bridge::host32
