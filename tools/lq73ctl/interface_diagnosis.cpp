#include "interface_diagnosis.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace uvclq73::ctl {

const char *const kNoInterfaceBox = "cannot load uvc ex dll";

namespace {

constexpr wchar_t kInterfaceName[] = L"cam_interface.dll";
constexpr bool k64BitProgram = sizeof(void *) == 8;

std::string utf8(const std::wstring &text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring moduleFile(HMODULE module) {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return std::wstring();
  return std::wstring(path.data(), n);
}

// The folder of a path, with its trailing backslash.
std::wstring folderOf(const std::wstring &path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool isFile(const std::wstring &path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The 32-bit UvcLq73.dll that loads cam_interface.dll: this program's, or
// for a 64-bit program the one in x86\ beside its 64-bit library.
std::wstring libraryPath() {
  const std::wstring loaded = moduleFile(GetModuleHandleW(L"UvcLq73.dll"));
  if (loaded.empty()) return std::wstring();
  return k64BitProgram ? folderOf(loaded) + L"x86\\UvcLq73.dll" : loaded;
}

// The system folder a 32-bit process searches.
std::wstring systemFolder() {
  wchar_t path[MAX_PATH];
  const UINT n = k64BitProgram ? GetSystemWow64DirectoryW(path, MAX_PATH)
                               : GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  return std::wstring(path, n) + L"\\";
}

// The machine field of a PE file's header; 0 when it is no PE file.
WORD machineOf(const std::wstring &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  auto readAt = [file](LONG offset, void *into, DWORD size) {
    DWORD got = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, into, size, &got, nullptr) && got == size;
  };
  IMAGE_DOS_HEADER dos = {};
  DWORD signature = 0;
  IMAGE_FILE_HEADER header = {};
  WORD machine = 0;
  if (readAt(0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE && dos.e_lfanew > 0 &&
      readAt(dos.e_lfanew, &signature, sizeof signature) && signature == IMAGE_NT_SIGNATURE &&
      readAt(dos.e_lfanew + static_cast<LONG>(sizeof signature), &header, sizeof header))
    machine = header.Machine;
  CloseHandle(file);
  return machine;
}

std::string windowsError(DWORD code) {
  wchar_t *text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  std::string out = "Windows error " + std::to_string(code);
  return message.empty() ? out : out + " (" + utf8(message) + ")";
}

}  // namespace

std::wstring InterfaceDiagnosis::wideText() const {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

InterfaceDiagnosis diagnoseInterface(bool tryLoad) {
  InterfaceDiagnosis result;
  const std::wstring library = libraryPath();
  if (library.empty()) {
    result.text = "cannot tell where UvcLq73.dll is loaded from";
    return result;
  }
  // Where the library looks, in its order: beside itself, then the
  // program's folder (for a 64-bit program the helper's: the same x86
  // folder) and the system folder.
  std::vector<std::wstring> places = {folderOf(library)};
  if (!k64BitProgram) places.push_back(folderOf(moduleFile(nullptr)));
  places.push_back(systemFolder());
  std::wstring found;
  for (const std::wstring &place : places)
    if (!place.empty() && isFile(place + kInterfaceName)) {
      found = place + kInterfaceName;
      break;
    }
  if (found.empty()) {
    result.text = "cam_interface.dll not found beside " + utf8(library);
    return result;
  }
  const std::string name = utf8(found);
  const WORD machine = machineOf(found);
  if (machine == 0) {
    result.text = name + " is not a DLL";
    return result;
  }
  if (machine != IMAGE_FILE_MACHINE_I386) {
    char what[64];
    if (machine == IMAGE_FILE_MACHINE_AMD64)
      std::snprintf(what, sizeof what, "it is a 64-bit one (loading it gives Windows error 193)");
    else
      std::snprintf(what, sizeof what, "its machine is 0x%04X", machine);
    result.text = name + " is not a 32-bit DLL: " + what;
    return result;
  }
  if (tryLoad && !k64BitProgram) {
    // As the library loads it: its own folder first for what it imports.
    HMODULE module =
        LoadLibraryExW(found.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
      result.text = name + " does not load: " + windowsError(GetLastError());
      return result;
    }
    FreeLibrary(module);
  }
  result.text = name + ", a 32-bit DLL";
  // A 64-bit program cannot load it to see why the helper's library could
  // not: what is left is a DLL it needs.
  result.ok = !(tryLoad && k64BitProgram);
  if (!result.ok)
    result.text += ", which the 32-bit library could not load: a DLL it needs may be missing";
  return result;
}

}  // namespace uvclq73::ctl
