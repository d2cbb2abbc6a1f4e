/*
 * Forces two faults on the simulated camera and returns counts and times, leaving the verdict to
 * the caller. One probe holds a request on a second thread and times the close made on this one.
 * The other finds the poller's thread through the camera's call log and checks after each re-open
 * that it still runs.
 */
#include "reliability_probes.h"

#include <thread>

#include "camsim_control.h"

namespace uvclq73::bench::soak {
namespace {

constexpr uint32_t kUsbId = CAMSIM_DEFAULT_USB_ID;  // the simulated camera's default model
constexpr uint32_t kTriggerAf = 0xC006;
constexpr uint32_t kReadPage = 0x1005;
constexpr DWORD kPatienceMs = 10000;
constexpr uint32_t kSlowResetMs = 500;  // beyond a poll period

// The thread of the latest property-page read not made by this thread.
HANDLE openPoller() {
  // The caller closes the returned handle; it is null after 10 s without such a read, or when
  // OpenThread fails.
  const DWORD self = GetCurrentThreadId();
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPatienceMs) {
    std::vector<uvclq73::sim::Call> reads = uvclq73::sim::ioctls(kReadPage);
    for (auto it = reads.rbegin(); it != reads.rend(); ++it)
      if (it->threadId != self) return OpenThread(SYNCHRONIZE, FALSE, it->threadId);
    Sleep(5);
  }
  return nullptr;
}

}  // namespace

HungCloseFigure probeHungClose(uvclq73::test::Lq73Library &lib, int rounds) {
  HungCloseFigure f;
  for (int r = 0; r < rounds; ++r) {
    if (lib.OpenDevice(kUsbId) != 1) break;
    uvclq73::sim::holdCalls(kCamSimCallIoctl, kTriggerAf);
    std::thread hung([&] { lib.TrigSingleAF(); });
    // The close is timed only once the request is held. On failure the thread is still released
    // and joined, since destroying a joinable std::thread terminates the process.
    if (!uvclq73::sim::waitHeld(1, kPatienceMs)) {
      uvclq73::sim::releaseHeld();
      hung.join();
      break;
    }
    const ULONGLONG start = GetTickCount64();
    lib.CloseDevice();
    const ULONGLONG took = GetTickCount64() - start;
    if (took > f.longestMs) f.longestMs = took;
    uvclq73::sim::releaseHeld();
    hung.join();
    ++f.rounds;
    f.released += !uvclq73::sim::interfaceLoaded();
  }
  uvclq73::sim::releaseHeld();
  return f;
}

SurvivalFigure probePollerSurvival(uvclq73::test::Lq73Library &lib, HWND window, int rounds) {
  SurvivalFigure f;
  lib.SetDetectMsg(1, 1, 1, 1, 1);
  if (lib.OpenDevice(kUsbId) != 1) return f;
  // Reads left in the log could make openPoller pick an earlier poller's thread.
  uvclq73::sim::clearCalls();
  lib.StartThreadToDetectPropChange(window);
  HANDLE poller = openPoller();
  if (poller != nullptr) {
    uvclq73::sim::setResetDelay(kSlowResetMs);
    for (int r = 0; r < rounds; ++r) {
      uvclq73::sim::failNextOpens(1);
      const bool reopened = lib.OpenDevice(kUsbId) == 1;
      ++f.rounds;
      // WAIT_TIMEOUT from a zero wait means the thread still runs. An ended thread stays
      // signalled, so a poller lost in round 2 of 3 gives rounds 3, survived 1.
      f.survived += reopened && WaitForSingleObject(poller, 0) == WAIT_TIMEOUT;
    }
    uvclq73::sim::setResetDelay(0);
  }
  lib.SetDetectMsg(0, 0, 0, 0, 0);
  lib.CloseDevice();
  if (poller != nullptr) {
    WaitForSingleObject(poller, kPatienceMs);
    CloseHandle(poller);
  }
  return f;
}

}  // namespace uvclq73::bench::soak
