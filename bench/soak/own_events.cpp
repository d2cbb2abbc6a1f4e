#include "own_events.h"

#include <algorithm>
#include <vector>

#include "import_hook.h"

namespace lq73soak {
namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<HANDLE> *g_events;  // open events made through CreateEventA
lq73test::ImportHook *g_create, *g_close;

using CreateEventAFn = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR);
using CloseHandleFn = BOOL(WINAPI *)(HANDLE);

HANDLE WINAPI onCreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR name) {
  HANDLE h = reinterpret_cast<CreateEventAFn>(g_create->original())(sa, manual, initial, name);
  if (h != nullptr) {
    AcquireSRWLockExclusive(&g_lock);
    g_events->push_back(h);
    ReleaseSRWLockExclusive(&g_lock);
  }
  return h;
}

BOOL WINAPI onCloseHandle(HANDLE h) {
  AcquireSRWLockExclusive(&g_lock);
  auto it = std::find(g_events->begin(), g_events->end(), h);
  if (it != g_events->end()) g_events->erase(it);
  ReleaseSRWLockExclusive(&g_lock);
  return reinterpret_cast<CloseHandleFn>(g_close->original())(h);
}

}  // namespace

bool watchOwnEvents() {
  if (g_events != nullptr) return g_create->installed();
  HMODULE self = GetModuleHandleW(nullptr);
  // Kept for the life of the process: the thread library's events may be
  // closed at its very end.
  g_events = new std::vector<HANDLE>();
  g_events->reserve(256);
  g_create = new lq73test::ImportHook(self, "KERNEL32.dll", "CreateEventA",
                                      reinterpret_cast<void *>(&onCreateEventA));
  g_close = new lq73test::ImportHook(self, "KERNEL32.dll", "CloseHandle",
                                     reinterpret_cast<void *>(&onCloseHandle));
  return g_create->installed() && g_close->installed();
}

bool isOwnEvent(const lq73bench::OpenHandle &h) {
  if (g_events == nullptr || h.type != "Event") return false;
  AcquireSRWLockShared(&g_lock);
  const bool own = std::find(g_events->begin(), g_events->end(),
                             reinterpret_cast<HANDLE>(h.value)) != g_events->end();
  ReleaseSRWLockShared(&g_lock);
  return own;
}

std::vector<lq73bench::OpenHandle> withoutOwnEvents(const std::vector<lq73bench::OpenHandle> &all) {
  std::vector<lq73bench::OpenHandle> out;
  for (const lq73bench::OpenHandle &h : all)
    if (!isOwnEvent(h)) out.push_back(h);
  return out;
}

}  // namespace lq73soak
