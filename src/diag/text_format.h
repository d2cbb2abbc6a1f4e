// Bounded wide-text formatting shared by the diagnostics.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace uvclq73::lib {

// Formats into buf (count units, terminator included). Longer output is cut
// at count - 1 units; the result is always terminated.
void formatTextV(wchar_t *buf, size_t count, const wchar_t *format, va_list args);

}  // namespace uvclq73::lib
