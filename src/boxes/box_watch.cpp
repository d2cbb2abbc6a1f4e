// The watch of UvcLq73Boxes.dll: UvcLq73.dll's import of MessageBoxW
// pointed at watchedBox while a watch is on, the host's callback, and the
// loader's notices that follow the library's loads and unloads.
//
// Lock order: gLock is never held while calling into the loader (module
// look-ups, loads, unloads), because the loader calls onLoaderNotice with
// its own lock held and that takes gLock. Nor while the host's callback or
// a box runs.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "UvcLq73Boxes.h"
#include "UvcLq73Import.hpp"
#include "loader_notice.h"

namespace uvclq73::boxes {
namespace {

using ShowBox = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);

constexpr wchar_t kLibraryName[] = L"UvcLq73.dll";

// The library being watched and its address table slot of MessageBoxW.
struct Watched {
  HMODULE module = nullptr;
  void **slot = nullptr;
};

SRWLOCK gLock = SRWLOCK_INIT;
CONDITION_VARIABLE gCallbackEnded = CONDITION_VARIABLE_INIT;
// Under gLock.
bool gStarted = false;
int32_t gMode = 0;
Lq73BoxCallback gCallback = nullptr;
void *gContext = nullptr;
Watched gWatched;
// What the slot held before watchedBox: kept after the watch, for a box
// that reached watchedBox just as the watch ended.
ShowBox gForward = nullptr;
// Callbacks under way, on any thread.
LONG gRunning = 0;
// Per thread: callbacks under way on it (a Stop from inside one waits only
// for the others).
DWORD gDepthSlot = TLS_OUT_OF_INDEXES;

INIT_ONCE gSetUp = INIT_ONCE_STATIC_INIT;

int WINAPI watchedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

void *replacement() {
  ShowBox f = &watchedBox;
  void *p = nullptr;
  std::memcpy(&p, &f, sizeof p);
  return p;
}

size_t depthHere() { return reinterpret_cast<size_t>(TlsGetValue(gDepthSlot)); }
void setDepthHere(size_t depth) { TlsSetValue(gDepthSlot, reinterpret_cast<void *>(depth)); }

// One pointer-sized store into an address table slot: writes desired only
// while the slot holds expected. False when it did not.
bool swapSlot(void **slot, void *expected, void *desired) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof desired, PAGE_READWRITE, &old)) return false;
  const bool swapped = InterlockedCompareExchangePointer(slot, desired, expected) == expected;
  VirtualProtect(slot, sizeof desired, old, &old);
  return swapped;
}

// Whether the slot holds a bound address rather than the loader's reference
// to the import's name (an offset into the image).
bool bound(HMODULE module, size_t imageBytes, const void *value) {
  const auto base = reinterpret_cast<uintptr_t>(module);
  const auto v = reinterpret_cast<uintptr_t>(value);
  return v >= imageBytes && !(v >= base && v - base < imageBytes);
}

size_t imageBytesOf(HMODULE module) {
  const auto *base = reinterpret_cast<const BYTE *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfImage;
}

// Under gLock, with module loaded (held by a reference or by the loader):
// points its import of MessageBoxW at watchedBox, unless a library is
// watched already.
void take(HMODULE module, size_t imageBytes) {
  if (gWatched.module != nullptr) return;
  void **slot = uvclq73::findImport(module, "USER32.dll", "MessageBoxW");
  if (slot == nullptr) return;
  void *held = nullptr;
  std::memcpy(&held, slot, sizeof held);
  // Already ours: a hook taken after this DLL's gave it back to us.
  if (held != replacement()) {
    if (!bound(module, imageBytes, held)) return;
    if (!swapSlot(slot, held, replacement())) return;
    std::memcpy(&gForward, &held, sizeof gForward);
  }
  gWatched = {module, slot};
}

// Under gLock, with the watched library held: the slot back as it was, if
// it still points here. A hook that took it after this DLL keeps it and
// hands back to watchedBox, which forwards every box once the watch is off.
void giveBack() {
  void *forward = nullptr;
  std::memcpy(&forward, &gForward, sizeof forward);
  swapSlot(gWatched.slot, replacement(), forward);
  gWatched = Watched();
}

bool isLibraryName(const wchar_t *name, size_t units) {
  const size_t expected = sizeof kLibraryName / sizeof kLibraryName[0] - 1;
  if (name == nullptr || units != expected) return false;
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (size_t i = 0; i < units; ++i)
    if (lower(name[i]) != lower(kLibraryName[i])) return false;
  return true;
}

void onLoaderNotice(bool loaded, const wchar_t *baseName, size_t nameUnits, HMODULE module,
                    size_t imageBytes) {
  if (!isLibraryName(baseName, nameUnits)) return;
  AcquireSRWLockExclusive(&gLock);
  if (loaded && gStarted)
    take(module, imageBytes);
  else if (!loaded && gWatched.module == module)
    gWatched = Watched();  // its table goes with it: nothing to write back
  ReleaseSRWLockExclusive(&gLock);
}

// Takes the UvcLq73.dll loaded now, if the watch is on and none is watched:
// at Start, and for a library whose load the loader announced before its
// imports were bound (where a loader does that). Not under gLock.
void takeLoaded() {
  // Held across the take, so that the library cannot go meanwhile.
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(0, kLibraryName, &library)) return;
  AcquireSRWLockExclusive(&gLock);
  if (gStarted) take(library, imageBytesOf(library));
  ReleaseSRWLockExclusive(&gLock);
  FreeLibrary(library);
}

BOOL CALLBACK setUpOnce(PINIT_ONCE /*once*/, void * /*parameter*/, void ** /*context*/) {
  // Kept loaded for good: a box may be inside watchedBox, or about to enter
  // it through a slot read just before the watch ended, at any time.
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<LPCWSTR>(&setUpOnce), &self))
    return FALSE;
  if (gDepthSlot == TLS_OUT_OF_INDEXES) gDepthSlot = TlsAlloc();
  if (gDepthSlot == TLS_OUT_OF_INDEXES) return FALSE;
  return listenToLoader(&onLoaderNotice) ? TRUE : FALSE;
}

int WINAPI watchedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  AcquireSRWLockExclusive(&gLock);
  const bool on = gStarted;
  const int32_t mode = gMode;
  const Lq73BoxCallback callback = on ? gCallback : nullptr;
  void *const context = gContext;
  const ShowBox forward = gForward;
  if (callback != nullptr) ++gRunning;
  ReleaseSRWLockExclusive(&gLock);

  if (callback != nullptr) {
    const size_t depth = depthHere();
    setDepthHere(depth + 1);
    callback(text != nullptr ? text : L"", caption != nullptr ? caption : L"",
             static_cast<uint32_t>(GetCurrentThreadId()), context);
    setDepthHere(depth);
    AcquireSRWLockExclusive(&gLock);
    --gRunning;
    ReleaseSRWLockExclusive(&gLock);
    WakeAllConditionVariable(&gCallbackEnded);
  }
  if (on && mode == LQ73_BOXES_DISMISS) return IDOK;
  return forward != nullptr ? forward(owner, text, caption, type)
                            : MessageBoxW(owner, text, caption, type);
}

}  // namespace
}  // namespace uvclq73::boxes

using namespace uvclq73::boxes;

extern "C" {

LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_Start(int32_t mode, Lq73BoxCallback callback,
                                                         void *context) {
  if (mode != LQ73_BOXES_DISMISS && mode != LQ73_BOXES_SHOW) return LQ73_BOXES_BAD_MODE;
  if (!InitOnceExecuteOnce(&gSetUp, setUpOnce, nullptr, nullptr)) return LQ73_BOXES_SYSTEM_ERROR;
  AcquireSRWLockExclusive(&gLock);
  const bool already = gStarted;
  if (!already) {
    gStarted = true;
    gMode = mode;
    gCallback = callback;
    gContext = context;
  }
  ReleaseSRWLockExclusive(&gLock);
  if (already) return LQ73_BOXES_ALREADY_STARTED;
  takeLoaded();
  return LQ73_BOXES_OK;
}

LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_Stop(void) {
  AcquireSRWLockExclusive(&gLock);
  if (!gStarted) {
    ReleaseSRWLockExclusive(&gLock);
    return LQ73_BOXES_NOT_STARTED;
  }
  gStarted = false;
  gCallback = nullptr;
  const HMODULE watched = gWatched.module;
  ReleaseSRWLockExclusive(&gLock);

  // The library held while its slot is written; no take happens meanwhile
  // (the watch is off), and an unload clears gWatched before the library
  // goes, so a reference that fails means there is nothing to give back.
  HMODULE library = nullptr;
  if (watched != nullptr && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                                reinterpret_cast<LPCWSTR>(watched), &library))
    library = nullptr;
  AcquireSRWLockExclusive(&gLock);
  // A Start meanwhile watches through the same slot: left as it is.
  if (!gStarted && library != nullptr && gWatched.module == library) giveBack();
  const auto own = static_cast<LONG>(depthHere());
  while (gRunning > own) SleepConditionVariableSRW(&gCallbackEnded, &gLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&gLock);
  if (library != nullptr) FreeLibrary(library);
  return LQ73_BOXES_OK;
}

LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_IsWatching(void) {
  AcquireSRWLockShared(&gLock);
  const bool pending = gStarted && gWatched.module == nullptr;
  ReleaseSRWLockShared(&gLock);
  if (pending) takeLoaded();
  AcquireSRWLockShared(&gLock);
  const bool watching = gStarted && gWatched.module != nullptr;
  ReleaseSRWLockShared(&gLock);
  return watching ? 1 : 0;
}

}  // extern "C"
