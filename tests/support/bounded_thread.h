// The end of a support thread, waited for with a bound: a thread that does
// not end in time is stuck, and the test program stops with a message that
// names it rather than holding the run until ctest's own limit.
#pragma once

#include <windows.h>

#include <thread>

namespace uvclq73::test {

// An event the thread sets as its last act, and the thread itself.
class BoundedThread {
 public:
  BoundedThread();
  ~BoundedThread();
  BoundedThread(const BoundedThread &) = delete;
  BoundedThread &operator=(const BoundedThread &) = delete;

  template <typename F>
  void start(F body) {
    thread_ = std::thread([this, body] {
      body();
      SetEvent(ended_);
    });
  }
  // Waits at most limitMs for the thread to end, then joins it; when it has
  // not ended, prints what was waited for (what) and ends this process.
  void join(DWORD limitMs, const char *what);

 private:
  HANDLE ended_;
  std::thread thread_;
};

}  // namespace uvclq73::test
