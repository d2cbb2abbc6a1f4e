// BoxObserver: a thread that finds the message boxes of this process (and,
// in a 64-bit test, of the 32-bit helper processes it started),
// records them and dismisses them with OK, so that a test can assert on the
// error boxes the library shows without anybody clicking.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bounded_thread.h"

namespace uvclq73::test {

struct Box {
  std::wstring caption;
  std::wstring text;    // the Static control 0xFFFF
  int buttons = 0;      // visible push buttons
  bool okOnly = false;  // exactly one button, and it is IDOK
  bool noIcon = false;  // STM_GETICON on control 1088 gives null
  DWORD threadId = 0;   // thread that owns the box
  DWORD processId = 0;  // and its process (a 64-bit test's helper)
  // The library's box: caption "ERROR!!", one OK button, no icon.
  bool wellFormed() const { return caption == L"ERROR!!" && okOnly && noIcon; }
};

class BoxObserver {
 public:
  BoxObserver();
  ~BoxObserver();
  BoxObserver(const BoxObserver &) = delete;
  BoxObserver &operator=(const BoxObserver &) = delete;

  // Texts of the boxes seen since the last take, in the order they appeared.
  std::vector<std::wstring> take();
  // The same with the recorded checks.
  std::vector<Box> takeBoxes();
  // Waits until at least n boxes are waiting to be taken.
  bool waitFor(size_t n, DWORD timeoutMs = 5000);
  size_t pending();
  // Every box seen since construction, taken or not.
  std::vector<Box> all();
  // While held, boxes are recorded but left on screen; release dismisses
  // them. To show that several boxes are up at the same time.
  void hold(bool on);

 private:
  void run();
  void scan();
  static BOOL CALLBACK onWindow(HWND hwnd, LPARAM self);
  void inspect(HWND hwnd);
  // Reads the box into the record; false when it could not be read whole.
  bool record(HWND hwnd);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Box> pending_;
  std::vector<Box> all_;
  std::set<HWND> dismissed_;  // still on screen after the OK was posted
  std::set<HWND> seenNow_;
  std::set<HWND> recorded_;  // recorded, left up while held
  std::atomic<bool> holding_{false};
  HANDLE stop_;
  BoundedThread thread_;
};

}  // namespace uvclq73::test
