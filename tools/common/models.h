// Naming a camera on a command line: a model by code or selector, from the
// C++ layer's model table, or a USB identity. Shared by lq73ctl and
// lq73panel.
#pragma once

#include <cstdint>
#include <string>

#include "UvcLq73.hpp"

namespace uvclq73::tools {

// Resolves NAME (a model code such as LQ40, or a selector in hex such as
// 0x3322) to one selector; false with a readable reason otherwise.
bool resolveModel(const std::string &name, uint32_t &selector, std::string &error);

// "04F2:A002": one to four hex digits on each side of the colon.
bool parseUsbId(const std::string &text, uvclq73::UsbId &usbId);

}  // namespace uvclq73::tools
