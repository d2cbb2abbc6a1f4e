// camsim_helper.cpp - a DLL that one variant of the simulated
// cam_interface.dll imports and that sits only beside it, as a real
// interface library's own helper DLLs do: it loads only when the library's
// folder is searched for its imports.
#include <stdint.h>

extern "C" __declspec(dllexport) uint32_t camsimHelperTag(void) { return 0x48454C50u; }
