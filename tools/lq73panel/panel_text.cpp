/*
 * Converts between narrow and wide text and formats the strings shown in the panel's fields and
 * log.
 */
#include "panel_text.h"

#include <cstdarg>
#include <cwchar>

namespace uvclq73::panel {

std::wstring widen(const char *text) {
  std::wstring out;
  // Without the unsigned step a signed char 0xE9 would widen to 0xFFE9 instead of 0x00E9.
  for (; *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

std::wstring format(const wchar_t *format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  std::vswprintf(buffer, 512, format, args);
  va_end(args);
  return buffer;
}

std::string narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring modelName(uint32_t selector) {
  const uvclq73::ModelRow *row = uvclq73::findModel(selector);
  return format(L"model %ls (selector 0x%04X)", row ? widen(row->code).c_str() : L"?", selector);
}

}  // namespace uvclq73::panel
