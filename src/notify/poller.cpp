// The change poller: a thread that reads the property page every 300 ms and
// tells the host's window what changed.
#include "UvcLq73.h"
#include "common/library_state.h"
#include "controls/property_page.h"
#include "controls/records.h"

namespace uvclq73::lib {
namespace {

constexpr DWORD kPollPauseMs = 300;

void notify(HWND window, UINT message, int32_t wParam, int32_t lParam) {
  SendMessageW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

void pollOnce(HWND window) {
  int32_t iZoomValue = 0, iAfValue = 0, iLEedVal = 0;
  uint8_t byAfFlag = 0;
  const uint32_t ledSetsEnded = gLibrary.ledSetsEnded.load();
  const uint32_t ledSetsBegun = gLibrary.ledSetsBegun.load();
  if (!GetPropEx(&iZoomValue, &iAfValue, &iLEedVal, &byAfFlag)) return;

  if (gLibrary.bDetectZoom.load() && iZoomValue != gLibrary.iLastZoomValue.load()) {
    notify(window, WM_CAM_ZOOM_CHANGED, iZoomValue, 0);
    gLibrary.iLastZoomValue.store(iZoomValue);
  }
  if (gLibrary.bDetectAf.load() && iAfValue != gLibrary.iLastAfValue.load()) {
    notify(window, WM_CAM_AF_CHANGED, iAfValue, 0);
    gLibrary.iLastAfValue.store(iAfValue);
  }
  // A level read while the host was setting one may be the host's own, not
  // yet noted: this poll leaves the level to the next one.
  const bool ledSetOverlapped =
      ledSetsBegun != ledSetsEnded || gLibrary.ledSetsBegun.load() != ledSetsBegun;
  if (gLibrary.bDetectLed.load() && !ledSetOverlapped &&
      iLEedVal != gLibrary.iLastLedValue.load()) {
    notify(window, WM_CAM_LED_CHANGED, iLEedVal, 0);
    gLibrary.iLastLedValue.store(iLEedVal);
  }
  // Events repeat at every poll while the camera keeps their bit set.
  if (gLibrary.bDetectAfFlag.load() && (byAfFlag & kAfEventFlag))
    notify(window, WM_CAM_AF_FLAG, iAfValue, byAfFlag);
  if (gLibrary.bDetectAe.load() && (byAfFlag & kAeEventFlag)) {
    int32_t iAeVal = 0, flag = 0;
    if (Lq73_GetExpValue(&iAeVal, &flag)) notify(window, WM_CAM_AE_CHANGED, iAeVal, byAfFlag);
  }
}

HMODULE thisModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&pollOnce), &self);
  return self;
}

DWORD WINAPI DetectThreadProc(LPVOID window) {
  while (deviceIsOpen() && anyDetectSwitchOn()) {
    pollOnce(static_cast<HWND>(window));
    Sleep(kPollPauseMs);
  }
  // The start stored the real handle before letting this thread run.
  HANDLE own = gLibrary.hDetectThread.exchange(nullptr);
  if (own != nullptr && own != LibraryState::kStartingPoller) CloseHandle(own);
  // Drops the reference the start took, so that a host that unloaded the
  // library meanwhile unloads it now, with no code of it left running.
  FreeLibraryAndExitThread(thisModule(), 0);
  return 0;
}

}  // namespace
}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_StartThreadToDetectPropChange(void *window) {
  if (!deviceIsOpen()) return 0;
  HANDLE expected = nullptr;
  // A poller runs (or is being started): it keeps the window it has. The
  // marker keeps two starts at once from both creating a poller.
  if (!gLibrary.hDetectThread.compare_exchange_strong(expected, LibraryState::kStartingPoller))
    return 1;

  // The poller holds the library in memory until it has left its code.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&DetectThreadProc), &self)) {
    gLibrary.hDetectThread.store(nullptr);
    return 1;
  }
  // Created suspended so that its handle is in the slot before it can run,
  // and so before it can end and clear the slot.
  HANDLE thread = CreateThread(nullptr, 0, DetectThreadProc, window, CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) {
    FreeLibrary(self);
    gLibrary.hDetectThread.store(nullptr);
    return 1;
  }
  gLibrary.hDetectThread.store(thread);
  SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
  ResumeThread(thread);
  return 1;
}
