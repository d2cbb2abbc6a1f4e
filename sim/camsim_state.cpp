// camsim_state.cpp - the state of the simulated camera: a named file mapping
// that every module of the process maps, so the camera outlives loads and
// unloads of cam_interface.dll. Which mapping (a named instance, the
// process's own, or the prefix's persistent device) is camsim.h's rule.
#include <string.h>
#include <wchar.h>

#include "camsim_internal.h"
#include "camsim_models.h"
#include "camsim_profile.h"

namespace {

CamSimState *volatile gState;
HANDLE gMapping;

void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void defaultCamera(CamSimState *s) {
  static const char filler[12] = {'-', 'R', 'E', 'V', '0', '1', '-', 'S', 'I', 'M', 0, 0};
  const CamSimModel model = camsimEnvironmentModel();
  memcpy(s->deviceId, model.code, 4);
  s->usbVendorId = model.vendorId;
  s->usbProductId = model.productId;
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
  s->eventReads = CAMSIM_DEFAULT_EVENT_READS;
  s->afEventReadsLeft = 0;
  s->aeEventReadsLeft = 0;
  camsimProfileCamera(s);  // CAMSIM_PROFILE: the recorded camera instead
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
  s->resetDelayMs = 0;
  s->refuseInputCode = 0;
  for (unsigned k = 0; k < 2; ++k) {
    s->holdEntry[k] = 0;
    s->holdCode[k] = 0;
    s->holdTaken[k] = 0;
    InterlockedExchange(&s->holding[k], 0);
  }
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

// A demo host knows nothing of the sim; this lets it ask for a lively camera.
void applyEnvironment(CamSimState *s) {
  char buf[16];
  DWORD n = GetEnvironmentVariableA("CAMSIM_LIVELY", buf, sizeof buf);
  if (n == 1 && buf[0] == '1') {
    s->lively = 1;
    s->livelyStartTick = GetTickCount();
  }
}

void firstInit(CamSimState *s) {
  camsimReset(s);
  applyEnvironment(s);
  __atomic_store_n(&s->magic, CAMSIM_MAGIC, __ATOMIC_RELEASE);
}

// A persistent camera mapped again after every process had let it go: the
// camera is what it was, everything of the processes that used it is gone
// (a lock a killed process held included).
void resumeSession(CamSimState *s) {
  s->lock = 0;
  defaultScript(s);
  s->attaches = 0;
  s->detaches = 0;
  s->inside = 0;
  s->detachWhileInside = 0;
  s->callCount = 0;
  applyEnvironment(s);
}

[[noreturn]] void fatal(const char *what) {
  OutputDebugStringA(what);
  TerminateProcess(GetCurrentProcess(), 0xC5);
  for (;;) Sleep(INFINITE);
}

bool environmentSet(const wchar_t *name) { return GetEnvironmentVariableW(name, NULL, 0) > 0; }

// The persistent device's file: CAMSIM_STATE_FILE, or one file per model in
// the prefix's ProgramData folder.
bool stateFilePath(wchar_t (&path)[MAX_PATH]) {
  DWORD n = GetEnvironmentVariableW(L"CAMSIM_STATE_FILE", path, MAX_PATH);
  if (n > 0) return n < MAX_PATH;
  wchar_t folder[MAX_PATH];
  n = GetEnvironmentVariableW(L"ProgramData", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 40) return false;
  wcscat(folder, L"\\camsim");
  CreateDirectoryW(folder, NULL);
  const CamSimModel model = camsimEnvironmentModel();
  swprintf(path, MAX_PATH, L"%ls\\%hs-%04X-%04X.state", folder, model.code, model.vendorId,
           model.productId);
  return true;
}

// The name of the persistent device's section: one per file, whatever the
// spelling of its path.
void sectionName(const wchar_t *path, wchar_t (&name)[64]) {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(path, MAX_PATH, full, NULL);
  const wchar_t *p = n > 0 && n < MAX_PATH ? full : path;
  uint32_t hash = 2166136261u;  // FNV-1a of the upper-cased path
  for (; *p; ++p) {
    hash ^= uint32_t(towupper(*p));
    hash *= 16777619u;
  }
  swprintf(name, 64, L"Local\\camsim-f-%08X", hash);
}

struct Mapped {
  HANDLE mapping;
  void *view;
};

Mapped mapNamed(const wchar_t *name) {
  HANDLE m =
      CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(CamSimState), name);
  bool created = m && GetLastError() != ERROR_ALREADY_EXISTS;
  if (!m) fatal("camsim: cannot create the state mapping\n");
  void *view = MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CamSimState));
  if (!view) fatal("camsim: cannot map the state\n");
  CamSimState *s = static_cast<CamSimState *>(view);
  // A fresh section is zero-filled; whoever created it initialises it, any
  // other module or thread waits until the magic is in place.
  if (created)
    firstInit(s);
  else
    while (__atomic_load_n(&s->magic, __ATOMIC_ACQUIRE) != CAMSIM_MAGIC) Sleep(0);
  return Mapped{m, view};
}

// The prefix's device: its file mapped by name, so that every process of the
// prefix shares the pages and the file keeps them after the last one. A
// mutex orders the processes that map it first, so that exactly one of them
// finds the section new and resumes (or creates) the camera in it.
Mapped mapPersistent(const wchar_t *path) {
  wchar_t name[64], mutexName[72];
  sectionName(path, name);
  swprintf(mutexName, 72, L"%ls-init", name);
  HANDLE mutex = CreateMutexW(NULL, FALSE, mutexName);
  if (!mutex) fatal("camsim: cannot create the state mutex\n");
  WaitForSingleObject(mutex, INFINITE);  // an abandoned one is ours as well

  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  Mapped mapped = {};
  if (file == INVALID_HANDLE_VALUE) {
    // Nowhere to keep it: one camera for the processes that hold it.
    OutputDebugStringA("camsim: cannot open the state file; the camera is not kept\n");
    mapped = mapNamed(name);
  } else {
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    HANDLE m = CreateFileMappingW(file, NULL, PAGE_READWRITE, 0, sizeof(CamSimState), name);
    bool created = m && GetLastError() != ERROR_ALREADY_EXISTS;
    if (!m) fatal("camsim: cannot map the state file\n");
    void *view = MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CamSimState));
    if (!view) fatal("camsim: cannot map the state\n");
    CamSimState *s = static_cast<CamSimState *>(view);
    if (created) {
      if (size.QuadPart == LONGLONG(sizeof(CamSimState)) && s->magic == CAMSIM_MAGIC) {
        resumeSession(s);
      } else {  // new, or written by another layout
        memset(s, 0, sizeof(CamSimState));
        firstInit(s);
      }
    }
    CloseHandle(file);  // the section keeps it open
    mapped = Mapped{m, view};
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return mapped;
}

Mapped mapState() {
  wchar_t instance[48];
  DWORD len = GetEnvironmentVariableW(L"CAMSIM_INSTANCE", instance, 48);
  wchar_t name[96];
  if (len > 0 && len < 48) {
    swprintf(name, 96, L"Local\\camsim-i-%ls", instance);
    return mapNamed(name);
  }
  // A recorded camera is one of the process, fresh from the recording.
  if (!environmentSet(L"CAMSIM_PRIVATE") && !environmentSet(L"CAMSIM_STATE_FILE") &&
      camsimProfileSection(name, 96))
    return mapNamed(name);
  wchar_t path[MAX_PATH];
  if (!environmentSet(L"CAMSIM_PRIVATE") && stateFilePath(path)) return mapPersistent(path);
  swprintf(name, 96, L"Local\\camsim-%lu", GetCurrentProcessId());
  return mapNamed(name);
}

}  // namespace

extern "C" CamSimState *camsimState(void) {
  CamSimState *s = gState;
  if (s) return s;

  Mapped m = mapState();
  void *prev =
      InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile *>(&gState), m.view, NULL);
  if (prev) {  // another thread of this module got there first
    UnmapViewOfFile(m.view);
    CloseHandle(m.mapping);
    return static_cast<CamSimState *>(prev);
  }
  gMapping = m.mapping;
  return static_cast<CamSimState *>(m.view);
}

extern "C" void camsimRelease(void) {
  camsimProfileRelease();
  CamSimState *s = gState;
  if (!s) return;
  gState = NULL;
  UnmapViewOfFile(s);
  CloseHandle(gMapping);
  gMapping = NULL;
}

extern "C" void camsimLock(CamSimState *s) {
  for (unsigned spins = 0; InterlockedCompareExchange(&s->lock, 1, 0) != 0; ++spins) {
    if (spins < 64)
      YieldProcessor();
    else if (!SwitchToThread())
      Sleep(0);
  }
}

extern "C" void camsimUnlock(CamSimState *s) { InterlockedExchange(&s->lock, 0); }

extern "C" void camsimReset(CamSimState *s) {
  camsimLock(s);
  defaultCamera(s);
  defaultScript(s);
  InterlockedExchange(&s->callCount, 0);
  camsimUnlock(s);
}
