// PollerTest: LibraryTest with a host window whose every message is noted
// together with the poll that sent it, and with the poller's thread as the
// simulated camera's call log shows it.
//
// A poll is numbered by the property-page reads the pollers have made: while
// poll k sends its messages, the log holds k reads from threads other than
// the test's. A poll is complete once the next read has been logged, since
// SendMessageW returns only after the window has handled the message.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "expected.h"
#include "library_test.h"

namespace uvclq73::test::notify {

// The shared expectations (codes, texts) under their plain names.
using namespace uvclq73::test;

constexpr uint8_t kAeEvent = 0x01;
constexpr uint8_t kAfEvent = 0x04;
// Far beyond a poll (300 ms plus a request): only a broken poller waits it out.
constexpr DWORD kPatienceMs = 5000;

// One message as the window saw it, or as a test expects it.
struct Sent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Sent &o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};
std::ostream &operator<<(std::ostream &os, const Sent &s);

inline Sent led(WPARAM level) { return {WM_CAM_LED_CHANGED, level, 0}; }
inline Sent zoom(WPARAM position) { return {WM_CAM_ZOOM_CHANGED, position, 0}; }
inline Sent focus(WPARAM position) { return {WM_CAM_AF_CHANGED, position, 0}; }
inline Sent focusEvent(WPARAM position, LPARAM flags) { return {WM_CAM_AF_FLAG, position, flags}; }
inline Sent exposureEvent(WPARAM value, LPARAM flags) { return {WM_CAM_AE_CHANGED, value, flags}; }

struct Note {
  Sent sent;
  size_t poll;  // reads made by the pollers when it arrived
  uvclq73::test::Msg msg;
};

// A host window that notes the poll of every message.
class HostWindow {
 public:
  explicit HostWindow(DWORD testThread);
  HWND hwnd() const { return window_.hwnd(); }
  std::vector<Note> notes();
  std::vector<Sent> sentInPoll(size_t poll);
  std::vector<Sent> sent();
  // Runs on the window's thread after each note, while the sender waits.
  void afterNote(std::function<void(const Note &)> hook);

 private:
  uvclq73::test::MessageWindow window_;
  std::mutex mutex_;
  std::vector<Note> notes_;
  std::function<void(const Note &)> hook_;
};

// Holds the poller inside SendMessageW of the next message it sends to a
// host window: outside any request and before its pause, so that what the
// test does meanwhile comes wholly before the poller's next top-of-poll test.
// Let go by release() or at the end of the scope.
class PollerPark {
 public:
  explicit PollerPark(HostWindow &host);
  ~PollerPark();
  PollerPark(const PollerPark &) = delete;
  PollerPark &operator=(const PollerPark &) = delete;
  // Waits until the poller is held; false if it sent nothing meanwhile.
  bool wait(DWORD timeoutMs = kPatienceMs);
  // The poller's message, valid once wait() returned true.
  Note note();
  void release();

 private:
  struct Shared;
  HostWindow &host_;
  std::shared_ptr<Shared> shared_;
};

// Threads that started and ended in this process since it began, the
// library's included: counted on their way in and out (thread attach and
// detach), so even a thread that ends at once is seen.
struct ThreadCount {
  long started, ended;
};
ThreadCount threadCount();
// Waits until at least `started` threads have started since `since` and as
// many have ended as started.
bool newThreadsEnded(const ThreadCount &since, long started, DWORD timeoutMs = kPatienceMs);

class PollerTest : public uvclq73::test::LibraryTest {
 protected:
  void SetUp() override;

  void setPage(uint16_t zoom, uint16_t af, uint8_t led, uint8_t flags);
  // Opens the camera and starts the poller for host.
  void openAndStart();

  // Calls with `code` made by threads other than this test's.
  std::vector<uvclq73::sim::Call> pollerCalls(uint32_t code = kReadPage) const;
  size_t reads() const { return pollerCalls().size(); }
  bool waitForReads(size_t n, DWORD timeoutMs = kPatienceMs);
  // Waits until polls 1..n are complete.
  bool waitForPolls(size_t n) { return waitForReads(n + 1); }
  // Threads that made property-page reads, in the order they first did.
  std::vector<DWORD> pollerThreads();
  // Waits until the thread (opened while it ran) has ended.
  static bool ended(HANDLE thread, DWORD timeoutMs = kPatienceMs);
  // Opens the thread of the latest poller read for waiting and queries.
  HANDLE openLatestPoller();

  DWORD testThread = 0;
  std::unique_ptr<HostWindow> host;
};

// Closes a thread handle at the end of a scope.
class ThreadHandle {
 public:
  explicit ThreadHandle(HANDLE h = nullptr) : h_(h) {}
  ~ThreadHandle() {
    if (h_) CloseHandle(h_);
  }
  ThreadHandle(const ThreadHandle &) = delete;
  ThreadHandle &operator=(const ThreadHandle &) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace uvclq73::test::notify
