#include "host32/box_relay.h"

#include <cstring>
#include <cwchar>

#include "UvcLq73Import.hpp"
#include "pipe_io.h"
#include "protocol.h"

namespace uvclq73::bridge::host32 {
namespace {

using ShowBox = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);

DWORD gSlot = TLS_OUT_OF_INDEXES;
ShowBox gOriginal;
// Never given back: the library's threads may raise a box until the helper
// ends.
uvclq73::ImportSlot *gRelay = nullptr;

// The box channel, once the host has opened it; null again once it broke.
// Its boxes are sent one at a time, under gOthersLock.
SRWLOCK gOthersLock = SRWLOCK_INIT;
Pipes gOthers = {nullptr, nullptr};
bool gOthersOpen = false;

// The box to the host over `pipes` and the host's answer. False when the
// pipes broke: the box was not shown there.
bool sendBox(const Pipes &pipes, LPCWSTR text, int &shown) {
  size_t units = text != nullptr ? wcslen(text) : 0;
  if (units > static_cast<size_t>(uvclq73::bridge::kBoxTextUnits))
    units = static_cast<size_t>(uvclq73::bridge::kBoxTextUnits);
  const DWORD bytes = static_cast<DWORD>(units) * static_cast<DWORD>(sizeof(wchar_t));
  uvclq73::bridge::Reply box = {uvclq73::bridge::kBox, static_cast<int32_t>(units), {0, 0}};
  uvclq73::bridge::Request answer = {};
  if (!uvclq73::bridge::writeAll(pipes.replies, &box, sizeof box) ||
      !uvclq73::bridge::writeAll(pipes.replies, text, bytes) ||
      !uvclq73::bridge::readAll(pipes.requests, &answer, sizeof answer) ||
      answer.op != uvclq73::bridge::kBoxAnswer)
    return false;
  shown = answer.arg[0];
  return true;
}

// A box of a thread that serves no channel: to the host while the box
// channel holds, else shown here. The thread waits for the host's answer as
// long as the box is up there.
int otherThreadsBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  AcquireSRWLockExclusive(&gOthersLock);
  int shown = 0;
  bool sent = gOthersOpen && sendBox(gOthers, text, shown);
  if (gOthersOpen && !sent) {
    // The host's box thread is gone: its library was unloaded or the host
    // is ending. Later boxes are shown here at once.
    CloseHandle(gOthers.requests);
    CloseHandle(gOthers.replies);
    gOthers = {nullptr, nullptr};
    gOthersOpen = false;
  }
  ReleaseSRWLockExclusive(&gOthersLock);
  return sent ? shown : gOriginal(owner, text, caption, type);
}

int WINAPI relayedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const auto *pipes = static_cast<const Pipes *>(TlsGetValue(gSlot));
  if (pipes == nullptr) return otherThreadsBox(owner, text, caption, type);
  int shown = 0;
  // A host gone meanwhile ends this process with its job; until then the
  // box counts as not shown.
  return sendBox(*pipes, text, shown) ? shown : 0;
}

}  // namespace

bool relayBoxes(HMODULE library) {
  if (library == nullptr) return false;
  // The C++ layer's BoxWatcher takes the same import.
  void **entry = uvclq73::findImport(library, "USER32.dll", "MessageBoxW");
  if (entry == nullptr) return false;
  gSlot = TlsAlloc();
  if (gSlot == TLS_OUT_OF_INDEXES) return false;
  // Known before the slot points at relayedBox, which calls on it.
  std::memcpy(&gOriginal, entry, sizeof gOriginal);
  gRelay = new uvclq73::ImportSlot(library, entry, reinterpret_cast<void *>(&relayedBox));
  return gRelay->installed();
}

void relayThreadBoxes(const Pipes *pipes) {
  if (gSlot != TLS_OUT_OF_INDEXES) TlsSetValue(gSlot, const_cast<Pipes *>(pipes));
}

bool relayOtherBoxes(const Pipes &pipes) {
  if (gRelay == nullptr || !gRelay->installed()) return false;
  AcquireSRWLockExclusive(&gOthersLock);
  // One per helper: a second one would leave the first one's host thread
  // waiting for boxes that never come.
  const bool taken = !gOthersOpen;
  if (taken) {
    gOthers = pipes;
    gOthersOpen = true;
  }
  ReleaseSRWLockExclusive(&gOthersLock);
  return taken;
}

}  // namespace uvclq73::bridge::host32
