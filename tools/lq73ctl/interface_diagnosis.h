// Why the library may not load cam_interface.dll, in words: its box
// ("cannot load uvc ex dll") names neither the file nor the folder. The
// 32-bit library looks beside itself (for a 64-bit program: the 32-bit
// library in the helper's x86 folder), then in the program's folder and the
// system's; this looks in the same places.
#pragma once

#include <string>

namespace uvclq73::ctl {

// The box the library shows when it cannot load cam_interface.dll.
extern const char *const kNoInterfaceBox;

struct InterfaceDiagnosis {
  bool ok = false;   // found, a 32-bit DLL (and, when tried, it loads)
  std::string text;  // the file found and what it is, or what is wrong (UTF-8)
  std::wstring wideText() const;
};

// tryLoad: after the library said it cannot load the file, also load it by
// its full path (a 32-bit program only) for the Windows error. Without it
// only the files are looked at, nothing is loaded.
InterfaceDiagnosis diagnoseInterface(bool tryLoad);

}  // namespace uvclq73::ctl
