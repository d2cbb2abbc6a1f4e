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
  Channel *next;
};

// The channels being served, so that a request naming one of their pipes
// again is refused; guarded by gServedLock, which is also held while a
// channel's pipes close so that their values cannot come back meanwhile.
SRWLOCK gServedLock = SRWLOCK_INIT;
Channel *gServed;

bool served(HANDLE h) {
  for (const Channel *c = gServed; c != nullptr; c = c->next)
    if (c->pipes.requests == h || c->pipes.replies == h) return true;
  return false;
}

DWORD WINAPI channelThread(void *param) {
  Channel *channel = static_cast<Channel *>(param);
  relayThreadBoxes(&channel->pipes);
  uvclq73::bridge::Request request;
  while (uvclq73::bridge::readAll(channel->pipes.requests, &request, sizeof request)) {
    uvclq73::bridge::Reply reply = dispatch(*channel->lib, request);
    if (!uvclq73::bridge::writeAll(channel->pipes.replies, &reply, sizeof reply)) break;
  }
  relayThreadBoxes(nullptr);
  AcquireSRWLockExclusive(&gServedLock);
  Channel **at = &gServed;
  while (*at != channel) at = &(*at)->next;
  *at = channel->next;
  CloseHandle(channel->pipes.requests);
  CloseHandle(channel->pipes.replies);
  ReleaseSRWLockExclusive(&gServedLock);
  HeapFree(GetProcessHeap(), 0, channel);
  return 0;
}

}  // namespace

bool serveChannel(const Library &lib, HANDLE requests, HANDLE replies) {
  AcquireSRWLockExclusive(&gServedLock);
  const bool inUse = requests == replies || served(requests) || served(replies);
  ReleaseSRWLockExclusive(&gServedLock);
  if (inUse) {
    // Not this request's to close.
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto *channel = static_cast<Channel *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Channel)));
  if (channel != nullptr) {
    *channel = Channel{&lib, {requests, replies}, nullptr};
    // Listed before its thread runs, which unlists it when it ends.
    AcquireSRWLockExclusive(&gServedLock);
    channel->next = gServed;
    gServed = channel;
    ReleaseSRWLockExclusive(&gServedLock);
    // A small stack: the thread only forwards; the library's calls need little.
    HANDLE thread = CreateThread(nullptr, 256 * 1024, channelThread, channel,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
      CloseHandle(thread);
      return true;
    }
    const DWORD error = GetLastError();
    AcquireSRWLockExclusive(&gServedLock);
    gServed = channel->next;  // still the first: only this thread lists
    ReleaseSRWLockExclusive(&gServedLock);
    HeapFree(GetProcessHeap(), 0, channel);
    SetLastError(error);
  }
  CloseHandle(requests);
  CloseHandle(replies);
  return false;
}

}  // namespace uvclq73::bridge::host32
