#include "host32/box_relay.h"

#include <cstring>
#include <cwchar>

#include "UvcLq73Import.hpp"
#include "pipe_io.h"
#include "protocol.h"

namespace lq73host {
namespace {

using ShowBox = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);

DWORD g_slot = TLS_OUT_OF_INDEXES;
ShowBox g_original;
// Never given back: the library's threads may raise a box until the helper
// ends.
uvclq73::ImportSlot *g_relay = nullptr;

int WINAPI RelayedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const auto *pipes = static_cast<const Pipes *>(TlsGetValue(g_slot));
  if (pipes == nullptr) return g_original(owner, text, caption, type);
  size_t units = text != nullptr ? wcslen(text) : 0;
  if (units > static_cast<size_t>(lq73bridge::kBoxTextUnits))
    units = static_cast<size_t>(lq73bridge::kBoxTextUnits);
  const DWORD bytes = static_cast<DWORD>(units) * static_cast<DWORD>(sizeof(wchar_t));
  lq73bridge::Reply box = {lq73bridge::kBox, static_cast<int32_t>(units), {0, 0}};
  lq73bridge::Request answer = {};
  // A host gone meanwhile ends this process with its job; until then the
  // box counts as not shown.
  if (!lq73bridge::WriteAll(pipes->replies, &box, sizeof box) ||
      !lq73bridge::WriteAll(pipes->replies, text, bytes) ||
      !lq73bridge::ReadAll(pipes->requests, &answer, sizeof answer) ||
      answer.op != lq73bridge::kBoxAnswer)
    return 0;
  return answer.arg[0];
}

}  // namespace

bool RelayBoxes(HMODULE library) {
  if (library == nullptr) return false;
  // The C++ layer's BoxWatcher takes the same import.
  void **entry = uvclq73::findImport(library, "USER32.dll", "MessageBoxW");
  if (entry == nullptr) return false;
  g_slot = TlsAlloc();
  if (g_slot == TLS_OUT_OF_INDEXES) return false;
  // Known before the slot points at RelayedBox, which calls on it.
  std::memcpy(&g_original, entry, sizeof g_original);
  g_relay = new uvclq73::ImportSlot(library, entry, reinterpret_cast<void *>(&RelayedBox));
  return g_relay->installed();
}

void RelayThreadBoxes(const Pipes *pipes) {
  if (g_slot != TLS_OUT_OF_INDEXES) TlsSetValue(g_slot, const_cast<Pipes *>(pipes));
}

}  // namespace lq73host
