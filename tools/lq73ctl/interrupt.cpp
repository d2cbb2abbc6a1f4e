#include "interrupt.h"

#include <atomic>

namespace lq73ctl {
namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<HWND> gStopWindow{nullptr};
HANDLE gFinished = nullptr;
// The system ends the process shortly after a close event; this is the part
// of that grace the handler spends waiting for the camera to close.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  gInterrupted.store(true);
  if (HWND window = gStopWindow.load()) PostMessageW(window, kStopMessage, 0, 0);
  // Returning from these ends the process at once, so hold it until main
  // has closed the camera.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(gFinished, kCloseGraceMs);
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() {
  gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return gInterrupted.load(); }

void SetStopWindow(HWND window) {
  gStopWindow.store(window);
  // An interrupt that came before the window existed must still stop it.
  if (window != nullptr && gInterrupted.load()) PostMessageW(window, kStopMessage, 0, 0);
}

void MarkFinished() {
  if (gFinished != nullptr) SetEvent(gFinished);
}

}  // namespace lq73ctl
