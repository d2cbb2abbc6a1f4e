// Paths and folders for tests: the test program's folder, fresh temporary
// folders, recursive removal and UTF-8 for gtest messages.
#pragma once

#include <windows.h>

#include <string>

namespace uvclq73::test {

// Folder of the running test program, with a trailing backslash.
std::wstring exeDir();
// Joins a folder and a name with exactly one backslash between them.
std::wstring joinPath(const std::wstring &dir, const std::wstring &name);
// Creates a new empty folder under %TEMP% (unique per process and call).
std::wstring makeTempDir(const wchar_t *tag = L"lq73");
// Removes a folder and everything in it; paths beyond MAX_PATH included.
bool removeTree(const std::wstring &dir);
bool fileExists(const std::wstring &path);
bool copyFile(const std::wstring &from, const std::wstring &to);
// For readable assertion messages.
std::string narrow(const std::wstring &text);

}  // namespace uvclq73::test
