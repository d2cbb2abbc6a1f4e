#include "host32/channel.h"

#include "host32/box_relay.h"
#include "host32/dispatch.h"
#include "pipe_io.h"
#include "protocol.h"

namespace uvclq73::bridge::host32 {
namespace {

struct Channel {
  const Library *lib;
  Pipes pipes;
};

DWORD WINAPI channelThread(void *param) {
  Channel *channel = static_cast<Channel *>(param);
  relayThreadBoxes(&channel->pipes);
  uvclq73::bridge::Request request;
  while (uvclq73::bridge::readAll(channel->pipes.requests, &request, sizeof request)) {
    uvclq73::bridge::Reply reply = dispatch(*channel->lib, request);
    if (!uvclq73::bridge::writeAll(channel->pipes.replies, &reply, sizeof reply)) break;
  }
  relayThreadBoxes(nullptr);
  CloseHandle(channel->pipes.requests);
  CloseHandle(channel->pipes.replies);
  HeapFree(GetProcessHeap(), 0, channel);
  return 0;
}

}  // namespace

bool serveChannel(const Library &lib, HANDLE requests, HANDLE replies) {
  auto *channel = static_cast<Channel *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Channel)));
  if (channel != nullptr) {
    *channel = Channel{&lib, {requests, replies}};
    // A small stack: the thread only forwards; the library's calls need little.
    HANDLE thread = CreateThread(nullptr, 256 * 1024, channelThread, channel,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
      CloseHandle(thread);
      return true;
    }
    HeapFree(GetProcessHeap(), 0, channel);
  }
  CloseHandle(requests);
  CloseHandle(replies);
  return false;
}

}  // namespace uvclq73::bridge::host32
