// --version: what this lq73ctl is, and which library it has loaded.
#pragma once

#include <string>

namespace uvclq73::ctl {

// The kit's version this program was built with.
const char *toolVersion();

struct LibraryVersion {
  std::string path;     // the UvcLq73.dll this process loaded; empty when not found
  std::string version;  // its file version, "1.0.0.0"; empty when it has none
};
LibraryVersion loadedLibraryVersion();

}  // namespace uvclq73::ctl
