#include "interrupt.h"

#include <atomic>

namespace uvclq73::ctl {
namespace {

std::atomic<bool> gInterrupted{false};
HANDLE gInterruptEvent = nullptr;
HANDLE gFinished = nullptr;
// The system ends the process shortly after a close event; this is the part
// of that grace the handler spends waiting for the camera to close.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI onConsoleEvent(DWORD event) {
  gInterrupted.store(true);
  SetEvent(gInterruptEvent);
  // Returning from these ends the process at once, so hold it until main
  // has closed the camera.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(gFinished, kCloseGraceMs);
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

}  // namespace uvclq73::ctl
