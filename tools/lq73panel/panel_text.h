// The panel's words: texts made from the C++ layer's values, as the list
// and the fields show them.
#pragma once

#include <cstdint>
#include <string>

#include "UvcLq73.hpp"

namespace uvclq73::panel {

// ASCII to UTF-16, and back with '?' for what ASCII lacks.
std::wstring widen(const char *text);
std::string narrow(const std::wstring &text);
// swprintf into a line of at most 511 characters.
std::wstring format(const wchar_t *format, ...);
// "model LQ40 (selector 0x1234)"
std::wstring modelName(uint32_t selector);

}  // namespace uvclq73::panel
