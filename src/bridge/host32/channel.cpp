#include "host32/channel.h"

#include "host32/box_relay.h"
#include "host32/dispatch.h"
#include "pipe_io.h"
#include "protocol.h"

namespace lq73host {
namespace {

struct Channel {
  const Library *lib;
  Pipes pipes;
};

DWORD WINAPI ChannelThread(void *param) {
  Channel *channel = static_cast<Channel *>(param);
  RelayThreadBoxes(&channel->pipes);
  lq73bridge::Request request;
  while (lq73bridge::ReadAll(channel->pipes.requests, &request, sizeof request)) {
    lq73bridge::Reply reply = Dispatch(*channel->lib, request);
    if (!lq73bridge::WriteAll(channel->pipes.replies, &reply, sizeof reply)) break;
  }
  RelayThreadBoxes(nullptr);
  CloseHandle(channel->pipes.requests);
  CloseHandle(channel->pipes.replies);
  HeapFree(GetProcessHeap(), 0, channel);
  return 0;
}

}  // namespace

bool ServeChannel(const Library &lib, HANDLE requests, HANDLE replies) {
  auto *channel = static_cast<Channel *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Channel)));
  if (channel != nullptr) {
    *channel = Channel{&lib, {requests, replies}};
    // A small stack: the thread only forwards; the library's calls need little.
    HANDLE thread = CreateThread(nullptr, 256 * 1024, ChannelThread, channel,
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

}  // namespace lq73host
