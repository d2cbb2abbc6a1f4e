// A thread of the Win32 API for the soaks' own work. A std::thread is a
// winpthreads thread, and winpthreads' internal locks, contended when two of
// them end at once, keep an event for good: the handle check would count it.
// A Win32 thread also lets the soak wait for it with a bound.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace uvclq73::bench::soak {

class WinThread {
 public:
  explicit WinThread(std::function<void()> body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, &WinThread::entry, this, 0, nullptr);
  }
  ~WinThread() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);  // the body uses this object
      CloseHandle(thread_);
    }
  }
  WinThread(const WinThread &) = delete;
  WinThread &operator=(const WinThread &) = delete;

  bool started() const { return thread_ != nullptr; }
  // Whether the thread ended within timeoutMs.
  bool finished(DWORD timeoutMs) const {
    return thread_ != nullptr && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
  }

 private:
  static DWORD WINAPI entry(void *self) {
    static_cast<WinThread *>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
};

}  // namespace uvclq73::bench::soak
