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

int WINAPI relayedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const auto *pipes = static_cast<const Pipes *>(TlsGetValue(gSlot));
  if (pipes == nullptr) return gOriginal(owner, text, caption, type);
  size_t units = text != nullptr ? wcslen(text) : 0;
  if (units > static_cast<size_t>(uvclq73::bridge::kBoxTextUnits))
    units = static_cast<size_t>(uvclq73::bridge::kBoxTextUnits);
  const DWORD bytes = static_cast<DWORD>(units) * static_cast<DWORD>(sizeof(wchar_t));
  uvclq73::bridge::Reply box = {uvclq73::bridge::kBox, static_cast<int32_t>(units), {0, 0}};
  uvclq73::bridge::Request answer = {};
  // A host gone meanwhile ends this process with its job; until then the
  // box counts as not shown.
  if (!uvclq73::bridge::writeAll(pipes->replies, &box, sizeof box) ||
      !uvclq73::bridge::writeAll(pipes->replies, text, bytes) ||
      !uvclq73::bridge::readAll(pipes->requests, &answer, sizeof answer) ||
      answer.op != uvclq73::bridge::kBoxAnswer)
    return 0;
  return answer.arg[0];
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

}  // namespace uvclq73::bridge::host32
