// The loader's notices of DLLs loaded into and unloaded from the process,
// so that a UvcLq73.dll loaded after the watch began is watched too.
#pragma once

#include <windows.h>

namespace uvclq73::boxes {

// Called by the loader, with its lock held, for every DLL of the process:
// loaded true once the DLL is mapped (its imports bound, as far as Windows
// and Wine go; the caller checks), false when it is being unloaded. Must
// not load, unload or look up modules.
using LoaderNotice = void (*)(bool loaded, const wchar_t *baseName, size_t nameUnits,
                              HMODULE module, size_t imageBytes);

// Registers notice for the rest of the process; false with GetLastError()
// when the system has no such notices or refused.
bool listenToLoader(LoaderNotice notice);

}  // namespace uvclq73::boxes
