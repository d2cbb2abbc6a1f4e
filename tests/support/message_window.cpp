#include "message_window.h"

#include <gtest/gtest.h>

#include <chrono>

namespace uvclq73::test {
namespace {

constexpr UINT kFirst = 0x3001;
constexpr UINT kLast = 0x3005;
constexpr wchar_t kClass[] = L"Lq73TestMessageWindow";

}  // namespace

MessageWindow::MessageWindow() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_.start([this] { run(); });
  if (WaitForSingleObject(ready_, 10000) != WAIT_OBJECT_0)
    ADD_FAILURE() << "MessageWindow: its thread did not make the window within 10000 ms";
}

MessageWindow::~MessageWindow() {
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  // A hook that still holds a message keeps the thread.
  thread_.join(30000, "the MessageWindow's thread (after WM_CLOSE)");
  CloseHandle(ready_);
}

void MessageWindow::run() {
  static ATOM atom = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &MessageWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc);
  }();
  (void)atom;
  threadId_ = GetCurrentThreadId();
  // A plain hidden top-level window, like a host's.
  HWND hwnd = CreateWindowExW(0, kClass, L"lq73 test window", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
  hwnd_ = hwnd;
  SetEvent(ready_);
  if (!hwnd) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

LRESULT CALLBACK MessageWindow::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto *self = reinterpret_cast<MessageWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message >= kFirst && message <= kLast && self) {
    Msg m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    m.qpc = now.QuadPart;
    m.sent = InSendMessage() != FALSE;
    m.threadId = GetCurrentThreadId();
    std::function<void(const Msg &)> hook;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->messages_.push_back(m);
      hook = self->hook_;
    }
    self->changed_.notify_all();
    if (hook) hook(m);
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<Msg> MessageWindow::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool MessageWindow::waitForCount(size_t n, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return messages_.size() >= n; });
}

void MessageWindow::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

void MessageWindow::onMessage(std::function<void(const Msg &)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

double MessageWindow::seconds(int64_t fromQpc, int64_t toQpc) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(toQpc - fromQpc) / static_cast<double>(f.QuadPart);
}

}  // namespace uvclq73::test
