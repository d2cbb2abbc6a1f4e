#include "host32/dispatch.h"

#include <stddef.h>

#include <utility>

#include "host32/poller_handover.h"
#include "plain_call.h"

namespace uvclq73::bridge::host32 {

using namespace uvclq73::bridge;

namespace {

// A plain export's call: each parameter from its arg[] slot, converted to the
// parameter's type, and the result widened to the reply's 32 bits (a char
// sign-extended; the 64-bit side cuts it back).
template <typename Ret, typename... Params, size_t... Slot>
int32_t callWith(Ret(LQ73_API *entry)(Params...), const int32_t *arg,
                 std::index_sequence<Slot...>) {
  return static_cast<int32_t>(entry(static_cast<Params>(arg[Slot])...));
}

template <typename Ret, typename... Params>
int32_t callPlain(Ret(LQ73_API *entry)(Params...), const int32_t *arg) {
  return callWith(entry, arg, std::index_sequence_for<Params...>{});
}

}  // namespace

// The PLAIN rows of export_list.h have their case made from the row; an OWN
// row has its case written out below. -Wswitch-enum names an operation that
// has none.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"

Reply dispatch(const Library &lib, const Request &rq) {
  Reply reply = {kOk, 0, {0, 0}};
  const int32_t *a = rq.arg;
  switch (static_cast<Op>(rq.op)) {
#define LQ73_DISPATCH_PLAIN(name, function) \
  case k##name:                             \
    LQ73_ASSERT_PLAIN(function);            \
    reply.result = callPlain(lib.name, a);  \
    break;
#define LQ73_DISPATCH_OWN(name, function)
#define LQ73_DISPATCH_(name, function, exported, ret, params, args, bridge) \
  LQ73_DISPATCH_##bridge(name, function)
    LQ73_EXPORT_LIST(LQ73_DISPATCH_)
#undef LQ73_DISPATCH_
#undef LQ73_DISPATCH_OWN
#undef LQ73_DISPATCH_PLAIN
    case kCloseDevice:
      reply.result = callPlain(lib.CloseDevice, a);
      break;
    case kReadHardWareSN:
      reply.result = callPlain(lib.ReadHardWareSN, a);
      break;
    case kGetLEDValue: {
      // The host's own value goes in, so a call that writes nothing leaves
      // it as it was.
      int32_t level = a[0];
      reply.result = lib.GetLEDValue((rq.flags & kFirstNull) ? nullptr : &level);
      reply.out[0] = level;
      break;
    }
    case kGetExpValue: {
      int32_t value = a[0], mode = a[1];
      reply.result = lib.GetExpValue((rq.flags & kFirstNull) ? nullptr : &value,
                                     (rq.flags & kSecondNull) ? nullptr : &mode);
      reply.out[0] = value;
      reply.out[1] = mode;
      break;
    }
    case kSetDetectMsg:
      reply.result = callPlain(lib.SetDetectMsg, a);
      break;
    case kStartThreadToDetectPropChange:
      // A window handle has the same 32 significant bits in either process.
      reply.result =
          lib.StartThreadToDetectPropChange(reinterpret_cast<void *>(static_cast<uint32_t>(a[0])));
      break;
    case kPollerThreads:
      reply = handOverPollerThreads();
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
