#include "lib64/poller_end.h"

#include <stdint.h>

#include "lib64/helper.h"
#include "protocol.h"

namespace uvclq73::bridge {
namespace {

// Handles the messages sent to this thread's windows that are waiting; the
// posted ones stay queued for the host's own loop.
void handleSentMessages() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Waits for thread to end until deadline, handling sent messages meanwhile.
bool awaitEnd(HANDLE thread, ULONGLONG deadline) {
  for (;;) {
    handleSentMessages();
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &thread, left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;  // the time is up, or the wait failed
  }
}

}  // namespace

void awaitPollerEnd() {
  if (InSendMessage()) return;
  const ULONGLONG deadline = GetTickCount64() + kPollerEndMs;
  // Two threads at most come back per request: the helper is asked again
  // until it names none.
  for (bool ended = true; ended && GetTickCount64() < deadline && helperRunning();) {
    const Request request = {kPollerThreads, 0, {0, 0, 0, 0, 0}, 0};
    Reply reply = {};
    if (!forward(request, reply)) return;  // the helper, and its poller, are gone
    if (reply.status != kOk || reply.result <= 0 || reply.result > 2) return;
    for (int i = 0; i < reply.result; ++i) {
      auto *thread =
          reinterpret_cast<HANDLE>(static_cast<uintptr_t>(static_cast<uint32_t>(reply.out[i])));
      ended = awaitEnd(thread, deadline) && ended;
      CloseHandle(thread);
    }
  }
}

}  // namespace uvclq73::bridge
