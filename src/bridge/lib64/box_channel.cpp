// The box channel: the boxes of the helper's poller thread, which no call
// waits on, shown in this process by a thread of this library, from its own
// MessageBoxW (the import a host's box watcher takes), and their results
// sent back to the poller, which waits for them.
#include "UvcLq73.h"
#include "lib64/bridge_state.h"
#include "lib64/helper.h"
#include "pipe_io.h"

namespace uvclq73::bridge {

// One box channel's server. The server closes the pipes when it ends; the
// event is set by the pool once the server has returned (no code of this
// library runs on its thread after that), and then the server is reaped.
struct BoxServer {
  HANDLE boxes;    // host reads the helper's box records
  HANDLE answers;  // host writes its answers
  HANDLE ended;
  BoxServer *next;
};

namespace {

void CALLBACK serveBoxes(PTP_CALLBACK_INSTANCE instance, void *context) {
  auto *server = static_cast<BoxServer *>(context);
  SetEventWhenCallbackReturns(instance, server->ended);
  CallbackMayRunLong(instance);
  Reply box = {};
  wchar_t text[kBoxTextUnits + 1];
  // Until the helper ends (its ends of the pipes go with it) or sends
  // something that is no box.
  while (readAll(server->boxes, &box, sizeof box) && box.status == kBox && box.result >= 0 &&
         box.result <= kBoxTextUnits) {
    const auto units = static_cast<DWORD>(box.result);
    if (!readAll(server->boxes, text, units * static_cast<DWORD>(sizeof(wchar_t)))) break;
    text[units] = L'\0';
    const int shown = MessageBoxW(nullptr, text, L"ERROR!!", MB_OK);
    const Request answer = {kBoxAnswer, 0, {shown, 0, 0, 0, 0}, 0};
    if (!writeAll(server->answers, &answer, sizeof answer)) break;
  }
  CloseHandle(server->boxes);
  CloseHandle(server->answers);
}

void drop(BoxServer *server) {
  CloseHandle(server->boxes);
  CloseHandle(server->answers);
  CloseHandle(server->ended);
  HeapFree(GetProcessHeap(), 0, server);
}

// Under the lock: the box channel of a helper gone before its poller
// started, never served.
void dropUnserved() {
  if (gBridge.boxes.unserved != nullptr) drop(gBridge.boxes.unserved);
  gBridge.boxes.unserved = nullptr;
}

// Under the lock: frees the servers that have ended.
void reapEnded() {
  BoxServer **at = &gBridge.boxes.servers;
  while (BoxServer *server = *at) {
    if (WaitForSingleObject(server->ended, 0) != WAIT_OBJECT_0) {
      at = &server->next;
      continue;
    }
    *at = server->next;
    CloseHandle(server->ended);
    HeapFree(GetProcessHeap(), 0, server);
  }
}

// Moves `h` into the helper, closing it here: the helper's handle, or null.
HANDLE moveToHelper(HANDLE h) {
  HANDLE theirs = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, gBridge.helper.process, &theirs, 0, FALSE,
                       DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
    return nullptr;
  return theirs;
}

}  // namespace

Fault openBoxChannel() {
  if (gBridge.boxes.generation == gBridge.helper.generation) return {};
  gBridge.boxes.generation = gBridge.helper.generation;
  dropUnserved();
  reapEnded();
  auto *server = static_cast<BoxServer *>(HeapAlloc(GetProcessHeap(), 0, sizeof(BoxServer)));
  if (server == nullptr) return {};
  *server = BoxServer{nullptr, nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
  HANDLE boxesWrite = nullptr, answersRead = nullptr;
  if (server->ended == nullptr || !makePipe(server->boxes, boxesWrite)) {
    closeIf(server->ended);
    HeapFree(GetProcessHeap(), 0, server);
    return {};
  }
  if (!makePipe(answersRead, server->answers)) {
    closeIf(server->boxes);
    closeIf(boxesWrite);
    closeIf(server->ended);
    HeapFree(GetProcessHeap(), 0, server);
    return {};
  }
  // Only the helper holds its ends, so that its end breaks the server's read.
  // A move closes its source whether or not it succeeds.
  const HANDLE theirRead = moveToHelper(answersRead);
  const HANDLE theirWrite = moveToHelper(boxesWrite);
  if (theirRead == nullptr || theirWrite == nullptr) {
    // A helper that ended meanwhile is found so by the call that follows.
    drop(server);
    return {};
  }
  const Request request = {kBoxChannel,
                           0,
                           {static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirRead)),
                            static_cast<int32_t>(reinterpret_cast<uintptr_t>(theirWrite)), 0, 0, 0},
                           0};
  Reply reply = {};
  if (const DWORD error = controlRoundTrip(request, reply)) {
    drop(server);
    return stepFailed(error);
  }
  // Refused: the helper shows its poller's boxes itself, as without a channel.
  if (reply.status != kOk) {
    drop(server);
    return {};
  }
  gBridge.boxes.unserved = server;
  return {};
}

void serveBoxChannel() {
  ExclusiveLock hold;
  BoxServer *server = gBridge.boxes.unserved;
  if (server == nullptr || gBridge.boxes.generation != gBridge.helper.generation ||
      !gBridge.helper.running)
    return;
  gBridge.boxes.unserved = nullptr;
  // Not served, its pipes closed: the helper shows its poller's boxes itself.
  if (!TrySubmitThreadpoolCallback(serveBoxes, server, nullptr)) {
    drop(server);
    return;
  }
  server->next = gBridge.boxes.servers;
  gBridge.boxes.servers = server;
}

void endBoxServers(DWORD waitMs) {
  BoxServer *servers = nullptr;
  {
    ExclusiveLock hold;
    servers = gBridge.boxes.servers;
    gBridge.boxes.servers = nullptr;
    dropUnserved();
  }
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  while (BoxServer *server = servers) {
    servers = server->next;
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    // One still showing a box (the host unloads with a box up, its fault
    // as with a call's box) is left as it is.
    if (WaitForSingleObject(server->ended, left) != WAIT_OBJECT_0) continue;
    CloseHandle(server->ended);
    HeapFree(GetProcessHeap(), 0, server);
  }
}

}  // namespace uvclq73::bridge
