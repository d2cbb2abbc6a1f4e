// Wire records between the 64-bit UvcLq73.dll and its 32-bit helper process.
// Both sides are compiled from this header, so every field is fixed-width and
// the sizes are checked.
//
// The helper's standard input and output are the control channel: the helper
// writes one Hello once it has loaded the 32-bit library, then answers
// NewChannel requests. Every call of an export travels on a data channel (a
// pair of anonymous pipes the host hands over with NewChannel), served by a
// helper thread of its own, so a box up on one channel holds up no other.
//
// A box the 32-bit library raises during a call is not shown by the helper:
// its channel carries a kBox reply with the text, the host shows the box on
// the calling thread and answers with a kBoxAnswer request, and the call goes
// on. Boxes of the helper's poller thread (no host thread waits on it) go
// the same way over the box channel, which the host opens before it first
// starts the poller and serves with a thread of its own; a helper with no
// box channel, or whose box channel broke, shows them itself.
#pragma once

#include <stdint.h>

#include "../export_list.h"

namespace uvclq73::bridge {

// One code per export, from 1 in the order of export_list.h.
// clang-format off
enum Op : uint32_t {
  kNoCall = 0,
#define LQ73_OP_(name, function, exported, ret, params, args, bridge) k##name,
  LQ73_EXPORT_LIST(LQ73_OP_)
#undef LQ73_OP_
  kCallsEnd,
  kLastCall = kCallsEnd - 1,
  // Control channel only: arg[0] and arg[1] are the helper's handles of a
  // new data channel's request (read) and reply (write) pipe ends.
  kNewChannel = 100,
  // Data channel, after a kBox reply only: arg[0] is the box's result.
  // Also the host's answer on the box channel.
  kBoxAnswer = 101,
  // Control channel only: arg[0] and arg[1] are the helper's handles of the
  // box channel's answer (read) and box (write) pipe ends. The helper writes
  // a kBox record and its text there for a box of a thread that serves no
  // data channel, and reads the host's kBoxAnswer. One per helper.
  kBoxChannel = 102,
  // Data channel: the helper's poller threads, to wait for after the
  // switches went all off. The reply's result is how many (at most two)
  // out[] names, each a handle the helper made in the host's process, for
  // the host to wait on and close; asked again until none is named.
  kPollerThreads = 103,
};
// clang-format on
static_assert(kCallsEnd <= kNewChannel, "call codes run into the control codes");

// Flags of a request whose arguments are pointers: the pointer was NULL. The
// pointed-to values themselves travel in arg[0] and arg[1] and come back in
// Reply::out.
constexpr uint32_t kFirstNull = 1u;
constexpr uint32_t kSecondNull = 2u;

struct Request {
  uint32_t op;
  uint32_t flags;
  int32_t arg[5];
  uint32_t reserved;
};
static_assert(sizeof(Request) == 32, "request layout");

enum Status : uint32_t {
  kOk = 0,
  kBadRequest = 1,     // unknown op or malformed record
  kNoLibrary = 2,      // Hello: the 32-bit UvcLq73.dll could not be loaded
  kChannelFailed = 3,  // NewChannel: the helper could not serve it; result is the Windows error
  // Not the call's reply but a box of the call: result is the length of its
  // text in UTF-16 units (at most kBoxTextUnits), which follows the record.
  // The real reply comes after the host's kBoxAnswer.
  kBox = 4,
};

constexpr int32_t kBoxTextUnits = 1024;

struct Reply {
  uint32_t status;
  int32_t result;
  int32_t out[2];
};
static_assert(sizeof(Reply) == 16, "reply layout");

constexpr uint32_t kHelloMagic = 0x4C513733u;  // "LQ73"

struct Hello {
  uint32_t magic;
  uint32_t status;
  uint32_t lastError;  // of the failed load, with kNoLibrary
  uint32_t pid;
};
static_assert(sizeof(Hello) == 16, "hello layout");

// Folder beside the 64-bit UvcLq73.dll that holds the helper, the 32-bit
// UvcLq73.dll and the camera's cam_interface.dll.
#define LQ73_BRIDGE_FOLDER L"x86"
#define LQ73_BRIDGE_HELPER L"UvcLq73Host32.exe"

}  // namespace uvclq73::bridge
