/*
 * Keeps a list of the events opened through this module's CreateEventA import, so that a handle
 * snapshot can be filtered by value. The two hooks add a handle after it is created and drop it
 * before it is closed, and the lookups search the same list under gLock. watchOwnEvents has to run
 * first, because events made before it are not listed.
 */
#include "own_events.h"

#include <algorithm>
#include <vector>

#include "common/srw_guard.h"
#include "import_hook.h"

namespace uvclq73::bench::soak {
namespace {

// An SRW lock creates no event, whereas a contended std::mutex here could call back into
// onCreateEventA.
SRWLOCK gLock = SRWLOCK_INIT;
std::vector<HANDLE> *gEvents;  // open events made through CreateEventA
uvclq73::test::ImportHook *gCreate, *gClose;

using CreateEventAFn = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR);
using CloseHandleFn = BOOL(WINAPI *)(HANDLE);

HANDLE WINAPI onCreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR name) {
  HANDLE h = reinterpret_cast<CreateEventAFn>(gCreate->original())(sa, manual, initial, name);
  if (h != nullptr) {
    uvclq73::common::ExclusiveGuard lock(gLock);
    gEvents->push_back(h);
  }
  return h;
}

BOOL WINAPI onCloseHandle(HANDLE h) {
  {
    // Forget the handle before the real close: once closed, its value can go to a new event on
    // another thread, and a late erase would drop that live entry.
    uvclq73::common::ExclusiveGuard lock(gLock);
    auto it = std::find(gEvents->begin(), gEvents->end(), h);
    if (it != gEvents->end()) gEvents->erase(it);
  }
  return reinterpret_cast<CloseHandleFn>(gClose->original())(h);
}

}  // namespace

bool watchOwnEvents() {
  if (gEvents != nullptr) return gCreate->installed();
  HMODULE self = GetModuleHandleW(nullptr);
  // Kept for the life of the process: the thread library's events may be
  // closed at its very end.
  gEvents = new std::vector<HANDLE>();
  gEvents->reserve(256);
  // The list must exist by now, as both hooks use it without a null check.
  gCreate = new uvclq73::test::ImportHook(self, "KERNEL32.dll", "CreateEventA",
                                          reinterpret_cast<void *>(&onCreateEventA));
  gClose = new uvclq73::test::ImportHook(self, "KERNEL32.dll", "CloseHandle",
                                         reinterpret_cast<void *>(&onCloseHandle));
  return gCreate->installed() && gClose->installed();
}

bool isOwnEvent(const uvclq73::bench::OpenHandle &h) {
  if (gEvents == nullptr || h.type != "Event") return false;
  uvclq73::common::SharedGuard lock(gLock);
  return std::find(gEvents->begin(), gEvents->end(), reinterpret_cast<HANDLE>(h.value)) !=
         gEvents->end();
}

std::vector<uvclq73::bench::OpenHandle> withoutOwnEvents(
    const std::vector<uvclq73::bench::OpenHandle> &all) {
  std::vector<uvclq73::bench::OpenHandle> out;
  for (const uvclq73::bench::OpenHandle &h : all)
    if (!isOwnEvent(h)) out.push_back(h);
  return out;
}

}  // namespace uvclq73::bench::soak
