// The exports of the 64-bit UvcLq73.dll (one row each in export_list.h): each
// one a request to the 32-bit helper, whose UvcLq73.dll does the work and
// shows any box. The PLAIN rows' functions are made from the rows; the OWN
// rows' are written out below.
#include <windows.h>

#include "UvcLq73.h"
#include "lib64/helper.h"
#include "lib64/poller_end.h"
#include "plain_call.h"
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

// A plain export's request: its arguments, 4-byte integers, in arg[] as they
// are; `RequestOf{kOp}(a, b)`.
struct RequestOf {
  Op op;
  template <typename... Args>
  Request operator()(Args... args) const {
    return Request{op, 0, {static_cast<int32_t>(args)...}, 0};
  }
};

// A plain export's result from the reply's 32 bits (0 after a fault of the
// bridge).
template <typename Ret>
Ret fromWire(int32_t result) {
  return static_cast<Ret>(result);
}

}  // namespace

extern "C" {

// `params` is a declarator's list and `args` a call's: nothing to put in
// parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LQ73_FORWARD_PLAIN(name, function, ret, params, args) \
  LQ73_ASSERT_PLAIN(function);                                \
  LQ73_EXPORT ret LQ73_API function params { return fromWire<ret>(call(RequestOf{k##name} args)); }
// NOLINTEND(bugprone-macro-parentheses)
#define LQ73_FORWARD_OWN(name, function, ret, params, args)
#define LQ73_FORWARD_(name, function, exported, ret, params, args, bridge) \
  LQ73_FORWARD_##bridge(name, function, ret, params, args)
LQ73_EXPORT_LIST(LQ73_FORWARD_)
#undef LQ73_FORWARD_
#undef LQ73_FORWARD_OWN
#undef LQ73_FORWARD_PLAIN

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

LQ73_EXPORT int32_t LQ73_API Lq73_GetExpValue(int32_t *value, int32_t *mode) {
  Request request = make(kGetExpValue, value ? *value : 0, mode ? *mode : 0);
  request.flags = (value ? 0u : kFirstNull) | (mode ? 0u : kSecondNull);
  Reply reply;
  if (!forward(request, reply)) return 0;
  if (value) *value = reply.out[0];
  if (mode) *mode = reply.out[1];
  return reply.result;
}

LQ73_EXPORT int32_t LQ73_API Lq73_SetDetectMsg(int32_t af, int32_t led, int32_t zoom,
                                               int32_t afFlag, int32_t ae) {
  // The switches need no camera, so they start no helper: the next helper
  // gets them when it starts.
  const int32_t switches[5] = {af, led, zoom, afFlag, ae};
  const int32_t result = forwardSwitches(switches);
  // All off ends the helper's poller: the call returns once it has, as a
  // host cannot see that thread itself.
  if (af == 0 && led == 0 && zoom == 0 && afFlag == 0 && ae == 0) awaitPollerEnd();
  return result;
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
