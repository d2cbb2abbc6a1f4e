// camsim_state.cpp - the process-wide state of the simulated camera: a named
// file mapping that every module of the process maps, so the camera outlives
// loads and unloads of cam_interface.dll.
#include <string.h>
#include <wchar.h>

#include "camsim_internal.h"

namespace {

CamSimState *volatile g_state;
HANDLE g_mapping;

void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void defaultCamera(CamSimState *s) {
  static const char filler[12] = {'-', 'R', 'E', 'V', '0', '1', '-', 'S', 'I', 'M', 0, 0};
  memcpy(s->deviceId, CAMSIM_DEFAULT_MODEL_CODE, 4);
  memcpy(s->deviceId + 4, filler, sizeof filler);
  memcpy(s->deviceId + 16, CAMSIM_DEFAULT_SERIAL, 16);

  // Bytes the library must not interpret are non-zero, so that reading the
  // wrong offset shows.
  static const uint8_t page[20] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0, 0,
                                   0,    0,    0xB1, 0xB2, 0xB3, 0xB4, 0,    0xC1, 0, 0};
  memcpy(s->propertyPage, page, sizeof page);
  put16(s->propertyPage + 8, CAMSIM_DEFAULT_ZOOM);
  put16(s->propertyPage + 10, CAMSIM_DEFAULT_AF);
  s->propertyPage[16] = CAMSIM_DEFAULT_LED;
  s->propertyPage[18] = CAMSIM_DEFAULT_USER_ACTIVE;

  s->exposureValue = CAMSIM_DEFAULT_EXPOSURE;
  s->exposureMode = CAMSIM_DEFAULT_EXPOSURE_MODE;
  s->standbyTime = CAMSIM_DEFAULT_STANDBY_TIME;
  s->ledLevel = CAMSIM_DEFAULT_LED;
  s->sensorState = 0;
  s->sensorOpen = 0;
  s->settingMode = 0;
  s->afTriggers = 0;
}

void defaultScript(CamSimState *s) {
  s->openFailures = 0;
  s->resetResult = 1;
  s->refuseCode = 0;
  s->refuseLastError = 0;
  s->refuseCount = -1;
  s->delayMs = 0;
  s->shortReplyCode = 0;
  s->shortReplyBytes = 0;
  s->holdAfterCode = 0;
  s->holdAfterMs = 0;
  s->nextHandle = CAMSIM_FIRST_HANDLE;
  for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i) s->openHandles[i] = -1;

  s->lively = 0;
  s->livelyStartTick = 0;

  s->faultSeed = 0;
  s->faultRefusePermille = 0;
  s->faultOpenFailPermille = 0;
  s->faultResetFailPermille = 0;
  s->faultMaxDelayMs = 0;
  s->faultsInjected = 0;
}

// A demo host knows nothing of the sim; these let it ask for a lively camera
// of a given model.
void applyEnvironment(CamSimState *s) {
  char buf[16];
  DWORD n = GetEnvironmentVariableA("CAMSIM_LIVELY", buf, sizeof buf);
  if (n == 1 && buf[0] == '1') {
    s->lively = 1;
    s->livelyStartTick = GetTickCount();
  }
  n = GetEnvironmentVariableA("CAMSIM_MODEL", buf, sizeof buf);
  if (n == 4) memcpy(s->deviceId, buf, 4);
}

void firstInit(CamSimState *s) {
  camsim_reset(s);
  applyEnvironment(s);
  __atomic_store_n(&s->magic, CAMSIM_MAGIC, __ATOMIC_RELEASE);
}

[[noreturn]] void fatal(const char *what) {
  OutputDebugStringA(what);
  TerminateProcess(GetCurrentProcess(), 0xC5);
  for (;;) Sleep(INFINITE);
}

}  // namespace

extern "C" CamSimState *camsim_state(void) {
  CamSimState *s = g_state;
  if (s) return s;

  // CAMSIM_INSTANCE names a camera that several processes of the prefix
  // share (a host and the helper process that serves it); without it the
  // camera belongs to this process alone.
  wchar_t name[96];
  wchar_t instance[48];
  DWORD len = GetEnvironmentVariableW(L"CAMSIM_INSTANCE", instance, 48);
  if (len > 0 && len < 48)
    swprintf(name, 96, L"Local\\camsim-i-%ls", instance);
  else
    swprintf(name, 96, L"Local\\camsim-%lu", GetCurrentProcessId());
  HANDLE m =
      CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(CamSimState), name);
  bool created = m && GetLastError() != ERROR_ALREADY_EXISTS;
  if (!m) fatal("camsim: cannot create the state mapping\n");
  void *view = MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CamSimState));
  if (!view) fatal("camsim: cannot map the state\n");
  s = static_cast<CamSimState *>(view);

  // A fresh section is zero-filled; whoever created it initialises it, any
  // other module or thread waits until the magic is in place.
  if (created)
    firstInit(s);
  else
    while (__atomic_load_n(&s->magic, __ATOMIC_ACQUIRE) != CAMSIM_MAGIC) Sleep(0);

  void *prev =
      InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile *>(&g_state), view, NULL);
  if (prev) {  // another thread of this module got there first
    UnmapViewOfFile(view);
    CloseHandle(m);
    return static_cast<CamSimState *>(prev);
  }
  g_mapping = m;
  return s;
}

extern "C" void camsim_release(void) {
  CamSimState *s = g_state;
  if (!s) return;
  g_state = NULL;
  UnmapViewOfFile(s);
  CloseHandle(g_mapping);
  g_mapping = NULL;
}

extern "C" void camsim_lock(CamSimState *s) {
  for (unsigned spins = 0; InterlockedCompareExchange(&s->lock, 1, 0) != 0; ++spins) {
    if (spins < 64)
      YieldProcessor();
    else if (!SwitchToThread())
      Sleep(0);
  }
}

extern "C" void camsim_unlock(CamSimState *s) { InterlockedExchange(&s->lock, 0); }

extern "C" void camsim_reset(CamSimState *s) {
  camsim_lock(s);
  defaultCamera(s);
  defaultScript(s);
  InterlockedExchange(&s->callCount, 0);
  camsim_unlock(s);
}
