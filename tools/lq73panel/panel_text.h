// The panel's words: texts made from the C++ layer's values, as the list
// and the fields show them.
#pragma once

#include <cstdint>
#include <string>

#include "UvcLq73.hpp"

namespace lq73panel {

// ASCII to UTF-16, and back with '?' for what ASCII lacks.
std::wstring Widen(const char *text);
std::string Narrow(const std::wstring &text);
// swprintf into a line of at most 511 characters.
std::wstring Format(const wchar_t *format, ...);
const wchar_t *ModeName(uvclq73::ExposureMode mode);
// "model LQ40 (selector 0x1234)"
std::wstring ModelName(uint32_t selector);

}  // namespace lq73panel
