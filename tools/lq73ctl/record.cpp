#include "record.h"

#include <windows.h>

#include <string>
#include <vector>

#include "check.h"
#include "interrupt.h"
#include "output.h"
#include "recording_line.h"

namespace uvclq73::ctl {
namespace {

std::wstring widen(const std::string &text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string narrow(const std::wstring &text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

std::wstring folderOf(const std::wstring &path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L".\\" : path.substr(0, slash + 1);
}

std::wstring moduleFile(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path) : std::wstring();
}

std::wstring fullPath(const std::wstring &path) {
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(full) : path;
}

bool exists(const std::wstring &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string systemText(DWORD error) {
  wchar_t *text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string s = "error " + std::to_string(error);
  if (text) {
    std::wstring w(text);
    LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
    s += " (" + narrow(w) + ")";
  }
  return s;
}

bool sameContent(const std::wstring &a, const std::wstring &b) {
  auto read = [](const std::wstring &path, std::string &into) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < (64LL << 20);
    DWORD got = 0;
    if (ok) {
      into.resize(size_t(size.QuadPart));
      ok = into.empty() ||
           (ReadFile(f, into.data(), DWORD(into.size()), &got, nullptr) && got == into.size());
    }
    CloseHandle(f);
    return ok;
  };
  std::string x, y;
  return read(a, x) && read(b, y) && x == y;
}

// The folder whose cam_interface.dll the library loads: beside the 32-bit
// UvcLq73.dll, which for the 64-bit library is the one in its x86\ folder.
std::wstring cameraFolder() {
  const std::wstring library = moduleFile(GetModuleHandleW(L"UvcLq73.dll"));
  std::wstring folder = folderOf(library.empty() ? moduleFile(nullptr) : library);
#ifdef _WIN64
  folder += L"x86\\";
#endif
  return folder;
}

// --recorder, or the kit's recorder\ folder beside or above lq73ctl's.
std::wstring findRecorder(const Options &o) {
  if (!o.recorder.empty()) return fullPath(widen(o.recorder));
  const std::wstring here = folderOf(moduleFile(nullptr));
  for (const wchar_t *place :
       {L"recorder\\cam_interface.dll", L"..\\recorder\\cam_interface.dll"}) {
    std::wstring path = fullPath(here + place);
    if (exists(path)) return path;
  }
  return {};
}

std::wstring defaultRecording() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t name[64];
  swprintf(name, 64, L"lq73-recording-%04u%02u%02u-%02u%02u%02u.txt", t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute, t.wSecond);
  return fullPath(name);
}

// The recorder in place of the camera's library, and back. Put back by the
// destructor on every path; a recorder still loaded (an open that failed
// leaves the interface library loaded) is moved aside, not deleted.
class Layout {
 public:
  explicit Layout(const std::wstring &folder)
      : library_(folder + L"cam_interface.dll"),
        real_(folder + L"cam_interface.real.dll"),
        aside_(folder + L"cam_interface.recorder-" + std::to_wstring(GetCurrentProcessId()) +
               L".old"),
        folder_(folder) {}
  ~Layout() { putBack(); }
  Layout(const Layout &) = delete;
  Layout &operator=(const Layout &) = delete;

  // What a run that never came back (killed, power lost) left behind.
  bool repairLeftover(const std::wstring &recorder, std::string &problem) {
    removeAsideFiles();
    if (!exists(real_)) return true;
    if (!sameContent(library_, recorder)) {
      problem = "both cam_interface.dll and cam_interface.real.dll are in " + narrow(folder_) +
                ", and cam_interface.dll is not the recorder: put the camera's own library back "
                "as cam_interface.dll and remove the other";
      return false;
    }
    errorLine("an earlier record did not finish; putting the camera's library back first");
    laidOut_ = true;
    return putBack();
  }

  bool layOut(const std::wstring &recorder, std::string &problem) {
    if (!exists(library_)) {
      problem = "no cam_interface.dll in " + narrow(folder_) + ": nothing to record";
      return false;
    }
    if (!MoveFileExW(library_.c_str(), real_.c_str(), 0)) {
      problem = "cannot rename " + narrow(library_) + ": " + systemText(GetLastError());
      return false;
    }
    laidOut_ = true;
    if (!CopyFileW(recorder.c_str(), library_.c_str(), TRUE)) {
      problem = "cannot put the recorder in place: " + systemText(GetLastError());
      putBack();
      return false;
    }
    return true;
  }

  // The camera's library back as cam_interface.dll; false (and said how to
  // do it by hand) when that failed.
  bool putBack() {
    if (!laidOut_) return true;
    bool ok = true;
    if (exists(library_) &&
        !MoveFileExW(library_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING))
      ok = false;
    if (ok && !MoveFileExW(real_.c_str(), library_.c_str(), 0)) ok = false;
    if (!ok) {
      errorLine(
          "could not put the camera's library back (%s): in %s rename "
          "cam_interface.real.dll to cam_interface.dll",
          systemText(GetLastError()).c_str(), narrow(folder_).c_str());
      return false;
    }
    laidOut_ = false;
    DeleteFileW(aside_.c_str());  // a recorder still loaded stays until the next record
    return true;
  }

 private:
  void removeAsideFiles() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder_ + L"cam_interface.recorder-*.old").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do DeleteFileW((folder_ + found.cFileName).c_str());
    while (FindNextFileW(find, &found));
    FindClose(find);
  }

  std::wstring library_, real_, aside_, folder_;
  bool laidOut_ = false;
};

// The recorder reads these when it is loaded, in this process or, for the
// 64-bit library, in its helper, which inherits them.
void tellRecorder(const std::wstring &recording, bool maskSerial) {
  SetEnvironmentVariableW(L"LQ73_RECORDING", recording.c_str());
  if (maskSerial) SetEnvironmentVariableW(L"LQ73_RECORD_MASK_SERIAL", L"1");
}

// The last line: the recording is whole. A process that recorded and never
// unloaded the recorder (the 64-bit library's helper is ended with its host)
// has left its session without an end line; this one ends it.
void closeRecording(const std::wstring &recording) {
  if (!exists(recording)) return;  // the recorder never loaded
  wchar_t name[64];
  camrecord::writersMutexName(recording.c_str(), name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  const DWORD waited = mutex ? WaitForSingleObject(mutex, 10000) : WAIT_FAILED;
  HANDLE file = CreateFileW(recording.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    char content[96], line[128];
    std::snprintf(content, sizeof content, "closed by=lq73ctl-record pid=%lu",
                  GetCurrentProcessId());
    const size_t n = camrecord::sealLine(content, line, sizeof line);
    DWORD written = 0;
    WriteFile(file, line, DWORD(n), &written, nullptr);
    CloseHandle(file);
  }
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
  if (mutex) CloseHandle(mutex);
}

bool serialMasked() {
  wchar_t value[4];
  const DWORD n = GetEnvironmentVariableW(L"LQ73_RECORD_MASK_SERIAL", value, 4);
  return n == 1 && value[0] == L'1';
}

}  // namespace

int runRecord(const Options &o) {
  const std::wstring folder = cameraFolder();
  const std::wstring recorder = findRecorder(o);
  if (recorder.empty() || !exists(recorder)) {
    errorLine(
        "record: no recorder found%s%s; the kit has it in recorder\\cam_interface.dll "
        "(--recorder DLL names another)",
        o.recorder.empty() ? "" : " at ", o.recorder.c_str());
    return kExitFailed;
  }
  const std::wstring recording =
      o.recording.empty() ? defaultRecording() : fullPath(widen(o.recording));
  if (exists(recording)) {
    errorLine("record: %s already exists; name a new file with --out FILE",
              narrow(recording).c_str());
    return kExitFailed;
  }

  Layout layout(folder);
  std::string problem;
  if (!layout.repairLeftover(recorder, problem) || !layout.layOut(recorder, problem)) {
    errorLine("record: %s", problem.c_str());
    return kExitFailed;
  }
  tellRecorder(recording, o.maskSerial);
  std::fprintf(stderr, "recording every call to the camera into %s\n", narrow(recording).c_str());

  Options check = o;
  check.command = Command::Check;
  bool stuck = false;
  const CheckReport report = runCheckToItsEnd(check, stuck);
  const bool restored = layout.putBack();
  closeRecording(recording);
  printCheck(report, false);

  const bool masked = o.maskSerial || serialMasked();
  printLine("\nThe recording: %s", narrow(recording).c_str());
  if (interrupted()) printLine("(stopped by Ctrl+C: the check did not run to its end)");
  printLine("For a bug report, send that file and everything this command printed.");
  printLine(masked ? "The camera's serial in it is masked."
                   : "It holds the camera's serial; 'lq73ctl record --mask-serial' masks it.");
  printLine("Anyone can replay it without the camera: CAMSIM_PROFILE=<the file> with the kit's");
  printLine("simulated camera (sim\\), as the kit's recorder\\README.txt tells.");
  for (const std::string &change : report.leftChanged)
    errorLine("check left the camera changed: %s", change.c_str());
  const int status = restored && report.ok() ? kExitOk : kExitFailed;
  endIfStuck(stuck, status);
  return status;
}

}  // namespace uvclq73::ctl
