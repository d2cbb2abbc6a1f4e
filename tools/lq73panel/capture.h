// A picture of a window's client area as the screen shows it, written as a
// 24-bit BMP.
#pragma once

#include <windows.h>

#include <string>

namespace uvclq73::panel {

bool captureWindow(HWND window, const std::wstring &bmpPath);

}  // namespace uvclq73::panel
