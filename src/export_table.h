// ExportTable: the entry points of a loaded UvcLq73.dll, resolved by their
// exported names. The 32-bit helper holds one for the library it forwards to,
// the tests one for the DLL under test; both come from export_list.h.
#pragma once

#include <windows.h>

#include <type_traits>

#include "UvcLq73.h"
#include "export_list.h"

namespace uvclq73::lib {

constexpr int kExportCount = LQ73_EXPORT_COUNT;

struct ExportTable {
  // A declarator, not an expression: nothing to put in parentheses.
  // NOLINTBEGIN(bugprone-macro-parentheses)
#define LQ73_EXPORT_ENTRY_(name, function, exported, ret, params, args, bridge) \
  ret(LQ73_API *name) params = nullptr;
  // NOLINTEND(bugprone-macro-parentheses)
  LQ73_EXPORT_LIST(LQ73_EXPORT_ENTRY_)
#undef LQ73_EXPORT_ENTRY_
};

// A row whose signature is not the one UvcLq73.h declares fails here.
#define LQ73_EXPORT_SAME_TYPE_(name, function, exported, ret, params, args, bridge)      \
  static_assert(std::is_same<decltype(ExportTable::name), decltype(&::function)>::value, \
                #function ": its row in export_list.h differs from UvcLq73.h");
LQ73_EXPORT_LIST(LQ73_EXPORT_SAME_TYPE_)
#undef LQ73_EXPORT_SAME_TYPE_

// Looks every entry up in `module` by its exported name and calls
// missing(name) for each one that is not there; true when none is missing.
template <typename Missing>
bool resolveExports(HMODULE module, ExportTable &table, Missing &&missing) {
  bool ok = true;
  const auto resolve = [&](auto &entry, const char *name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
        reinterpret_cast<void *>(GetProcAddress(module, name)));
    if (entry == nullptr) {
      missing(name);
      ok = false;
    }
  };
#define LQ73_EXPORT_RESOLVE_(name, function, exported, ret, params, args, bridge) \
  resolve(table.name, exported);
  LQ73_EXPORT_LIST(LQ73_EXPORT_RESOLVE_)
#undef LQ73_EXPORT_RESOLVE_
  return ok;
}

}  // namespace uvclq73::lib
