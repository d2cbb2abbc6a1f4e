#include "message_list.h"

#include <cstdio>
#include <cstring>

namespace uvclq73::panel {
namespace {

constexpr LRESULT kLineLimit = 1000;

}  // namespace

void MessageList::add(const std::wstring &text) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t stamp[32];
  std::swprintf(stamp, 32, L"%02u:%02u:%02u.%03u  ", t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
  const std::wstring line = stamp + text;
  while (SendMessageW(list_, LB_GETCOUNT, 0, 0) >= kLineLimit)
    SendMessageW(list_, LB_DELETESTRING, 0, 0);
  const LRESULT at = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
  widen(line);
}

// A list box scrolls sideways only as far as it is told its lines reach.
void MessageList::widen(const std::wstring &line) {
  HDC dc = GetDC(list_);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(list_, dc);
  const int width = size.cx + 8;  // the item's margins
  if (width <= widest_) return;
  widest_ = width;
  SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
}

void MessageList::clear() {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  widest_ = 0;
  SendMessageW(list_, LB_SETHORIZONTALEXTENT, 0, 0);
}

std::wstring MessageList::lineAt(LRESULT index) const {
  const LRESULT length = SendMessageW(list_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list_, LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::vector<std::wstring> MessageList::chosen() const {
  std::vector<std::wstring> lines;
  const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(list_, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) lines.push_back(lineAt(i));
  if (!lines.empty()) return lines;
  for (LRESULT i = 0; i < count; ++i) lines.push_back(lineAt(i));
  return lines;
}

bool MessageList::copy(HWND owner) const {
  std::wstring text;
  for (const std::wstring &line : chosen()) text += line + L"\r\n";
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return false;
  void *target = GlobalLock(memory);
  if (target != nullptr) std::memcpy(target, text.c_str(), bytes);
  GlobalUnlock(memory);
  if (target == nullptr || !OpenClipboard(owner)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(memory);  // the clipboard owns it once placed
  return placed;
}

bool MessageList::save(const std::wstring &path) const {
  std::string utf8;
  const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const std::wstring line = lineAt(i) + L"\r\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                      nullptr, 0, nullptr, nullptr);
    const size_t at = utf8.size();
    utf8.resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &utf8[at], n,
                        nullptr, nullptr);
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
      written == utf8.size();
  CloseHandle(file);
  return ok;
}

}  // namespace uvclq73::panel
