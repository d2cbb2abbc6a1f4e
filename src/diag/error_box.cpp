/*
 * Reports a failure in a modal box that blocks the calling thread; text beyond 1023 units is cut.
 */
#include <windows.h>

#include "diag/diagnostics.h"
#include "diag/text_format.h"

namespace uvclq73::lib {

void ShowErrorBox(const wchar_t *format, ...) {
  wchar_t szBuffer[kMessageUnits];
  va_list args;
  va_start(args, format);
  formatTextV(szBuffer, kMessageUnits, format, args);
  va_end(args);
  MessageBoxW(nullptr, szBuffer, L"ERROR!!", MB_OK);
}

}  // namespace uvclq73::lib
