#include "poller_test.h"

#include <algorithm>
#include <iomanip>

namespace uvclq73::test::notify {

namespace {

std::vector<uvclq73::sim::Call> callsNotFrom(DWORD thread, uint32_t code) {
  std::vector<uvclq73::sim::Call> out;
  for (const uvclq73::sim::Call &c : uvclq73::sim::ioctls(code))
    if (c.threadId != thread) out.push_back(c);
  return out;
}

volatile LONG gThreadsStarted = 0;
volatile LONG gThreadsEnded = 0;

void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&gThreadsStarted);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&gThreadsEnded);
}

}  // namespace

// A TLS callback of the test program: the loader calls it for every thread
// that starts or ends in the process.
extern "C" __attribute__((section(".CRT$XLM"), used))
const PIMAGE_TLS_CALLBACK kThreadEventCallback = onThreadEvent;

ThreadCount threadCount() {
  return {InterlockedCompareExchange(&gThreadsStarted, 0, 0),
          InterlockedCompareExchange(&gThreadsEnded, 0, 0)};
}

bool newThreadsEnded(const ThreadCount &since, long started, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    ThreadCount now = threadCount();
    const long s = now.started - since.started;
    if (s >= started && now.ended - since.ended >= s) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(2);
  }
}

std::ostream &operator<<(std::ostream &os, const Sent &s) {
  return os << "0x" << std::hex << s.message << std::dec << "(" << s.wParam << ", 0x" << std::hex
            << s.lParam << std::dec << ")";
}

HostWindow::HostWindow(DWORD testThread) {
  window_.onMessage([this, testThread](const uvclq73::test::Msg &m) {
    // The sender waits in SendMessageW meanwhile, so the count is its poll's.
    Note n{{m.message, m.wParam, m.lParam}, callsNotFrom(testThread, kReadPage).size(), m};
    std::function<void(const Note &)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      notes_.push_back(n);
      hook = hook_;
    }
    if (hook) hook(n);
  });
}

void HostWindow::afterNote(std::function<void(const Note &)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<Note> HostWindow::notes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_;
}

std::vector<Sent> HostWindow::sentInPoll(size_t poll) {
  std::vector<Sent> out;
  for (const Note &n : notes())
    if (n.poll == poll) out.push_back(n.sent);
  return out;
}

std::vector<Sent> HostWindow::sent() {
  std::vector<Sent> out;
  for (const Note &n : notes()) out.push_back(n.sent);
  return out;
}

struct PollerPark::Shared {
  HANDLE parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool taken = false;  // only the window's thread reads and writes it
  Note note{};
  ~Shared() {
    CloseHandle(parked);
    CloseHandle(released);
  }
};

PollerPark::PollerPark(HostWindow &host) : host_(host), shared_(std::make_shared<Shared>()) {
  std::shared_ptr<Shared> shared = shared_;
  host_.afterNote([shared](const Note &n) {
    if (shared->taken) return;
    shared->taken = true;
    shared->note = n;
    SetEvent(shared->parked);
    // Bounded, so that a test that fails before release() cannot hold the
    // poller, and with it the test's end, for good.
    WaitForSingleObject(shared->released, 4 * kPatienceMs);
  });
}

PollerPark::~PollerPark() {
  host_.afterNote(nullptr);
  release();
}

bool PollerPark::wait(DWORD timeoutMs) {
  return WaitForSingleObject(shared_->parked, timeoutMs) == WAIT_OBJECT_0;
}

Note PollerPark::note() { return shared_->note; }

void PollerPark::release() { SetEvent(shared_->released); }

void PollerTest::SetUp() {
  LibraryTest::SetUp();
  if (HasFatalFailure()) return;
  testThread = GetCurrentThreadId();
  host = std::make_unique<HostWindow>(testThread);
  ASSERT_NE(host->hwnd(), nullptr);
}

void PollerTest::setPage(uint16_t zoom, uint16_t af, uint8_t led, uint8_t flags) {
  uvclq73::sim::setPage({zoom, af, led, CAMSIM_DEFAULT_USER_ACTIVE, flags});
}

void PollerTest::openAndStart() {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_EQ(lib.StartThreadToDetectPropChange(host->hwnd()), 1);
}

std::vector<uvclq73::sim::Call> PollerTest::pollerCalls(uint32_t code) const {
  return callsNotFrom(testThread, code);
}

bool PollerTest::waitForReads(size_t n, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (reads() < n) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

std::vector<DWORD> PollerTest::pollerThreads() {
  std::vector<DWORD> threads;
  for (const uvclq73::sim::Call &c : pollerCalls())
    if (std::find(threads.begin(), threads.end(), c.threadId) == threads.end())
      threads.push_back(c.threadId);
  return threads;
}

bool PollerTest::ended(HANDLE thread, DWORD timeoutMs) {
  return thread != nullptr && WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
}

HANDLE PollerTest::openLatestPoller() {
  std::vector<uvclq73::sim::Call> r = pollerCalls();
  if (r.empty()) return nullptr;
  return OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, r.back().threadId);
}

}  // namespace uvclq73::test::notify
