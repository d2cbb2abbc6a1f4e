#include "host32/channel.h"

#include "host32/dispatch.h"
#include "protocol.h"

namespace lq73host {
namespace {

struct Channel {
  const Library *lib;
  HANDLE requests;
  HANDLE replies;
};

DWORD WINAPI ChannelThread(void *param) {
  Channel *channel = static_cast<Channel *>(param);
  lq73bridge::Request request;
  while (ReadAll(channel->requests, &request, sizeof request)) {
    lq73bridge::Reply reply = Dispatch(*channel->lib, request);
    if (!WriteAll(channel->replies, &reply, sizeof reply)) break;
  }
  CloseHandle(channel->requests);
  CloseHandle(channel->replies);
  HeapFree(GetProcessHeap(), 0, channel);
  return 0;
}

}  // namespace

bool ReadAll(HANDLE pipe, void *data, DWORD size) {
  auto *p = static_cast<char *>(data);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, p, size, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

bool WriteAll(HANDLE pipe, const void *data, DWORD size) {
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(pipe, p, size, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

bool ServeChannel(const Library &lib, HANDLE requests, HANDLE replies) {
  auto *channel = static_cast<Channel *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Channel)));
  if (channel != nullptr) {
    *channel = Channel{&lib, requests, replies};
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
