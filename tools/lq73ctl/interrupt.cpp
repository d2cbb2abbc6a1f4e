#include "interrupt.h"

#include <atomic>

namespace uvclq73::ctl {
namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gInterrupts{0};
std::atomic<void (*)()> gSecondAction{nullptr};
HANDLE gInterruptEvent = nullptr;
HANDLE gFinished = nullptr;
// The system ends the process shortly after a close event; this is the part
// of that grace the handler spends waiting for the camera to close.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI onConsoleEvent(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  // Each event comes on a thread of its own, so a second one is seen while
  // the first is still being handled.
  if (!closing && gInterrupts.fetch_add(1) >= 1) {
    void (*action)() = gSecondAction.load();
    if (action != nullptr) action();
  }
  gInterrupted.store(true);
  SetEvent(gInterruptEvent);
  // Returning from these ends the process at once, so hold it until main
  // has closed the camera.
  if (closing) WaitForSingleObject(gFinished, kCloseGraceMs);
  return TRUE;
}

}  // namespace

void installInterruptHandler() {
  gInterruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interrupted() { return gInterrupted.load(); }

HANDLE interruptEvent() { return gInterruptEvent; }

void markFinished() {
  if (gFinished != nullptr) SetEvent(gFinished);
}

void onSecondInterrupt(void (*action)()) { gSecondAction.store(action); }

}  // namespace uvclq73::ctl
