// MessageWindow: a window on its own thread with a message loop, as a host
// would have, that records the poller's messages 0x3001..0x3005.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "bounded_thread.h"

namespace uvclq73::test {

struct Msg {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int64_t qpc = 0;     // QueryPerformanceCounter at arrival
  bool sent = false;   // InSendMessage(): sent by another thread, not posted
  DWORD threadId = 0;  // the window's thread (the receiver)
};

class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow &) = delete;
  MessageWindow &operator=(const MessageWindow &) = delete;

  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }
  std::vector<Msg> messages();
  // Waits until at least n messages have arrived since the last clear.
  bool waitForCount(size_t n, DWORD timeoutMs = 5000);
  void clear();
  // Called on the window's thread for every recorded message, after it is
  // recorded and before the window procedure returns (to hold the sender).
  void onMessage(std::function<void(const Msg &)> hook);
  // Seconds between two QueryPerformanceCounter readings.
  static double seconds(int64_t fromQpc, int64_t toQpc);

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Msg> messages_;
  std::function<void(const Msg &)> hook_;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  HANDLE ready_;
  BoundedThread thread_;
};

}  // namespace uvclq73::test
