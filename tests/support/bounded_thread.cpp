#include "bounded_thread.h"

#include <cstdio>

namespace uvclq73::test {

BoundedThread::BoundedThread() : ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

BoundedThread::~BoundedThread() {
  // join() was called by the owner; this only keeps a forgotten thread from
  // ending the program through std::terminate.
  if (thread_.joinable()) join(30000, "a support thread");
  CloseHandle(ended_);
}

void BoundedThread::join(DWORD limitMs, const char *what) {
  if (!thread_.joinable()) return;
  if (WaitForSingleObject(ended_, limitMs) != WAIT_OBJECT_0) {
    fprintf(stderr, "test support: %s did not end within %lu ms; ending the test program\n", what,
            limitMs);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  thread_.join();
}

}  // namespace uvclq73::test
