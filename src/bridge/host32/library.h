// The 32-bit UvcLq73.dll inside the helper: loaded by full path from the
// helper's own folder, every export resolved by its exported name.
#pragma once

#include <windows.h>

#include "export_table.h"

namespace uvclq73::bridge::host32 {

using Library = uvclq73::lib::ExportTable;

// Loads <helper folder>\UvcLq73.dll; false with GetLastError() set when the
// file is missing or an export is not found (ERROR_PROC_NOT_FOUND).
bool loadLibrary32(Library &lib);

}  // namespace uvclq73::bridge::host32
