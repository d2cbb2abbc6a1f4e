#include "diag/text_format.h"

#include <cstdio>
#include <cwchar>

namespace uvclq73::lib {

void formatTextV(wchar_t *buf, size_t count, const wchar_t *format, va_list args) {
  if (count == 0) return;
  // The runtime's _vsnwprintf leaves the buffer unterminated when it cuts, so
  // it gets one unit less and the last unit is always the terminator.
  _vsnwprintf(buf, count - 1, format, args);
  buf[count - 1] = L'\0';
}

}  // namespace uvclq73::lib
