#include "host32/box_relay.h"

#include <cstring>
#include <cwchar>

#include "pipe_io.h"
#include "protocol.h"

namespace lq73host {
namespace {

using ShowBox = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);

DWORD g_slot = TLS_OUT_OF_INDEXES;
ShowBox g_original;

int WINAPI RelayedBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const auto *pipes = static_cast<const Pipes *>(TlsGetValue(g_slot));
  if (pipes == nullptr) return g_original(owner, text, caption, type);
  size_t units = text != nullptr ? wcslen(text) : 0;
  if (units > static_cast<size_t>(lq73bridge::kBoxTextUnits))
    units = static_cast<size_t>(lq73bridge::kBoxTextUnits);
  const auto bytes = static_cast<DWORD>(units * sizeof(wchar_t));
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

// The import address table slot of USER32's `name` in module.
void *FindImport(HMODULE module, const char *name) {
  auto *base = reinterpret_cast<BYTE *>(module);
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto *desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    if (lstrcmpiA(reinterpret_cast<const char *>(base + desc->Name), "USER32.dll") != 0) continue;
    if (desc->OriginalFirstThunk == 0) continue;
    auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) == 0)
        return &slots->u1.Function;
    }
  }
  return nullptr;
}

}  // namespace

bool RelayBoxes(HMODULE library) {
  if (library == nullptr) return false;
  void *entry = FindImport(library, "MessageBoxW");
  if (entry == nullptr) return false;
  g_slot = TlsAlloc();
  if (g_slot == TLS_OUT_OF_INDEXES) return false;
  std::memcpy(&g_original, entry, sizeof g_original);
  ShowBox relayed = &RelayedBox;
  DWORD old = 0;
  if (!VirtualProtect(entry, sizeof relayed, PAGE_READWRITE, &old)) return false;
  std::memcpy(entry, &relayed, sizeof relayed);
  VirtualProtect(entry, sizeof relayed, old, &old);
  return true;
}

void RelayThreadBoxes(const Pipes *pipes) {
  if (g_slot != TLS_OUT_OF_INDEXES) TlsSetValue(g_slot, const_cast<Pipes *>(pipes));
}

}  // namespace lq73host
