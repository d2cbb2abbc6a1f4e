// Across the bridge the poller is a thread of the helper, which the host
// cannot see: the call that turns every switch off returns once that thread
// has ended, and meanwhile the calling thread's windows get the messages the
// poller sends them.
#include "lib64/poller_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "expected.h"
#include "helper_processes.h"
#include "race_support.h"

using namespace uvclq73::test;

namespace {

// A message-only window on the thread that makes it (the test's), which
// records the poller's messages and may act on each one.
class ThisThreadsWindow {
 public:
  struct Got {
    UINT message;
    bool sent;    // InSendMessage(): sent by another thread
    bool inCall;  // while the test's switch-off call was under way
  };

  ThisThreadsWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &ThisThreadsWindow::proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when already there
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  }
  ~ThisThreadsWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  ThisThreadsWindow(const ThisThreadsWindow &) = delete;
  ThisThreadsWindow &operator=(const ThisThreadsWindow &) = delete;

  HWND hwnd() const { return hwnd_; }

  bool inCall = false;
  std::vector<Got> got;
  // Runs in the window procedure for each of the poller's messages.
  std::function<void()> onMessage;

 private:
  static constexpr const wchar_t *kClassName = L"UvcLq73.Test.ThisThreadsWindow";

  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<ThisThreadsWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message >= WM_CAM_ZOOM_CHANGED && message <= WM_CAM_AE_CHANGED) {
      self->got.push_back({message, InSendMessage() != FALSE, self->inCall});
      if (self->onMessage) self->onMessage();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
};

class PollerEnd : public BridgeTest {
 protected:
  // Starts a poller that reports exposure events alone and holds it in its
  // exposure read, past its switch; it then sends its message to window.
  // Returns the poller's thread (the one that read the page), held open so
  // that its id goes to no other thread once it ends.
  HANDLE startHeldPoller(const ThisThreadsWindow &window) {
    EXPECT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 1), 1);
    uvclq73::sim::setPage({100, 50, 0, 1, LQ73_EVENT_AE});
    if (lib.OpenDevice(kUsbId) != 1) return nullptr;
    uvclq73::sim::holdCalls(kCamSimCallIoctl, 0xE027);
    if (lib.StartThreadToDetectPropChange(window.hwnd()) != 1) return nullptr;
    if (!uvclq73::sim::waitHeld(1, 20000)) return nullptr;
    const std::vector<uvclq73::sim::Call> reads = uvclq73::sim::ioctls(0x1005);
    if (reads.empty()) return nullptr;
    return OpenThread(SYNCHRONIZE, FALSE, reads.back().threadId);
  }

  // Lets the held read go and waits until the camera has answered it: the
  // poller's next step is its message to this thread's window, which this
  // thread does not handle until it calls the library.
  static bool releaseExposureRead() {
    uvclq73::sim::releaseHeld();
    return pollUntil([] { return !uvclq73::sim::ioctls(0xE027).empty(); }, 20000);
  }
};

TEST_F(PollerEnd, SwitchOffReturnsOnceThePollerEndedAnsweringItsMessages) {
  ThisThreadsWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  HANDLE poller = startHeldPoller(window);
  ASSERT_NE(poller, nullptr);
  ASSERT_TRUE(releaseExposureRead());

  window.inCall = true;
  EXPECT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  window.inCall = false;
  EXPECT_EQ(WaitForSingleObject(poller, 0), WAIT_OBJECT_0)
      << "the call returned while the poller still ran";
  CloseHandle(poller);
  ASSERT_EQ(window.got.size(), 1u) << "the poller's message did not come during the call";
  EXPECT_EQ(window.got[0].message, static_cast<UINT>(WM_CAM_AE_CHANGED));
  EXPECT_TRUE(window.got[0].sent);
  EXPECT_TRUE(window.got[0].inCall);
  EXPECT_EQ(lib.CloseDevice(), 1);
}

// The switch-off comes from the window procedure handling the poller's own
// message: the poller waits for that procedure, so the call does not wait
// for the poller (that wait would last its whole bound); the poller ends
// after it, at its next poll.
TEST_F(PollerEnd, SwitchOffFromThePollersMessageDoesNotWaitForIt) {
  ThisThreadsWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  HANDLE poller = startHeldPoller(window);
  ASSERT_NE(poller, nullptr);
  ASSERT_TRUE(releaseExposureRead());
  int32_t result = 0;
  ULONGLONG tookMs = 0;
  window.onMessage = [&] {
    const ULONGLONG begin = GetTickCount64();
    result = lib.SetDetectMsg(0, 0, 0, 0, 0);
    tookMs = GetTickCount64() - begin;
  };

  // This thread's loop, as a host's: the message, then the poller's end.
  const ULONGLONG limit = GetTickCount64() + 20000;
  bool ended = false;
  while (!ended && GetTickCount64() < limit) {
    ended = MsgWaitForMultipleObjects(1, &poller, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  CloseHandle(poller);
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_TRUE(window.got[0].sent);
  EXPECT_EQ(result, 1);
  EXPECT_LT(tookMs, uvclq73::bridge::kPollerEndMs)
      << "the call waited for the poller, which waited for the call";
  EXPECT_TRUE(ended) << "the poller did not end once its message was answered";
  EXPECT_EQ(lib.CloseDevice(), 1);
}

}  // namespace
