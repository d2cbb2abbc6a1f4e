// camrecord: a cam_interface.dll that stands in for the real one and records
// every call. It loads the real library from cam_interface.real.dll beside
// itself (by full path, no search), forwards the four entry points with the
// same arguments, result and last-error, and appends one line per call to
// the recording (docs/recording.md). Imports only kernel32 and msvcrt.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "recording_line.h"

#define CAMRECORD_EXPORT extern "C" __declspec(dllexport)

namespace {

using OpenFn = int32_t(__cdecl *)(uint32_t, uint32_t, int32_t);
using ResetFn = int32_t(__cdecl *)(uint32_t, uint32_t);
using IoctlFn = int32_t(__cdecl *)(int32_t, uint32_t, void *, uint32_t, void *, uint32_t,
                                   uint32_t *);
using CloseFn = int32_t(__cdecl *)(int32_t);

constexpr uint32_t kMaxRecordedBytes = 64;  // of a buffer; longer ones are cut, marked '+'
constexpr uint32_t kDeviceIdCode = 0x1002;
constexpr uint32_t kSerialOffset = 16;
constexpr uint32_t kSerialBytes = 16;

HMODULE gReal;
OpenFn gOpen;
ResetFn gReset;
IoctlFn gIoctl;
CloseFn gClose;
HANDLE gFile = INVALID_HANDLE_VALUE;
HANDLE gFileMutex;  // one writer at a time, of every process that records into the file
bool gMaskSerial;
LONG gCalls;
uint64_t gTicksPerSecond = 1000000;

// One whole line per WriteFile on a handle opened for appending, under the
// file's mutex: appends of several threads are not atomic under Wine, so
// lines of threads and processes would otherwise tear.
void writeLine(const char *content) {
  if (gFile == INVALID_HANDLE_VALUE) return;
  char line[uvclq73::camrecord::kMaxLine + 16];
  const size_t n = uvclq73::camrecord::sealLine(content, line, sizeof line);
  DWORD written = 0;
  const DWORD waited = gFileMutex ? WaitForSingleObject(gFileMutex, INFINITE) : WAIT_FAILED;
  WriteFile(gFile, line, DWORD(n), &written, nullptr);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(gFileMutex);
}

bool environmentIs(const wchar_t *name, const wchar_t *value) {
  wchar_t buf[8];
  const DWORD n = GetEnvironmentVariableW(name, buf, 8);
  return n > 0 && n < 8 && wcscmp(buf, value) == 0;
}

// The recording: LQ73_RECORDING names it, or cam_interface.recording.txt
// beside this DLL.
bool recordingPath(const wchar_t *folder, wchar_t (&path)[MAX_PATH]) {
  const DWORD n = GetEnvironmentVariableW(L"LQ73_RECORDING", path, MAX_PATH);
  if (n > 0) return n < MAX_PATH;
  return _snwprintf(path, MAX_PATH, L"%lscam_interface.recording.txt", folder) < MAX_PATH;
}

// Opens the recording for appending; whoever makes the file writes its
// header, under a mutex of the file's name so a second process never
// appends before it.
void openRecording(const wchar_t *folder) {
  wchar_t path[MAX_PATH];
  if (!recordingPath(folder, path)) return;
  wchar_t mutexName[64];
  uvclq73::camrecord::writersMutexName(path, mutexName);
  gFileMutex = CreateMutexW(nullptr, FALSE, mutexName);
  HANDLE mutex = gFileMutex;
  if (mutex) WaitForSingleObject(mutex, 5000);
  gFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (gFile != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER size = {};
    GetFileSizeEx(gFile, &size);
    if (size.QuadPart == 0) {
      char header[128];
      _snprintf(header, sizeof header, "%s %d", uvclq73::camrecord::kMagic,
                uvclq73::camrecord::kFormatVersion);
      writeLine(header);
      writeLine("# One line per call into cam_interface.dll; docs/recording.md of UvcLq73.");
      writeLine("# It holds the camera's serial (device ID record, code 1002) unless a");
      writeLine("# session line says serial=masked (LQ73_RECORD_MASK_SERIAL=1).");
    }
  }
  if (mutex) ReleaseMutex(mutex);
}

void closeRecording() {
  if (gFile != INVALID_HANDLE_VALUE) CloseHandle(gFile);
  gFile = INVALID_HANDLE_VALUE;
  if (gFileMutex) CloseHandle(gFileMutex);
  gFileMutex = nullptr;
}

void appendText(char *&at, char *end, const char *format, ...) {
  if (at >= end) return;
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(at, size_t(end - at), format, args);
  va_end(args);
  at = n < 0 || n >= end - at ? end : at + n;
}

// "-" for an absent buffer, else its bytes in hex (the first 64, then '+').
void appendBytes(char *&at, char *end, const char *key, const void *data, uint32_t size,
                 bool maskSerial) {
  appendText(at, end, " %s=", key);
  if (data == nullptr) {
    appendText(at, end, "-");
    return;
  }
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  const uint32_t shown = size < kMaxRecordedBytes ? size : kMaxRecordedBytes;
  for (uint32_t i = 0; i < shown; ++i) {
    const bool masked = maskSerial && i >= kSerialOffset && i < kSerialOffset + kSerialBytes;
    appendText(at, end, "%02X", masked ? unsigned('*') : unsigned(bytes[i]));
  }
  if (shown < size) appendText(at, end, "+");
}

uint64_t now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return uint64_t(t.QuadPart);
}

unsigned long long microseconds(uint64_t from, uint64_t to) {
  return (to - from) * 1000000u / gTicksPerSecond;
}

void finishCall(char *line, char *&at, char *end, int32_t result, DWORD error, uint64_t start,
                uint64_t stop) {
  appendText(at, end, " result=%ld error=%lu us=%llu", long(result), error,
             microseconds(start, stop));
  InterlockedIncrement(&gCalls);
  writeLine(line);
}

void loadReal(HINSTANCE self) {
  wchar_t folder[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  wchar_t *slash = wcsrchr(folder, L'\\');
  if (slash) slash[1] = 0;
  gMaskSerial = environmentIs(L"LQ73_RECORD_MASK_SERIAL", L"1");
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    gTicksPerSecond = uint64_t(frequency.QuadPart);
  openRecording(folder);

  wchar_t real[MAX_PATH];
  _snwprintf(real, MAX_PATH, L"%lscam_interface.real.dll", folder);
  real[MAX_PATH - 1] = 0;
  // A full path: no search; its own imports are looked for beside it.
  gReal = LoadLibraryExW(real, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD loadError = gReal ? 0 : GetLastError();

  wchar_t exe[MAX_PATH] = L"?";
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const wchar_t *exeName = wcsrchr(exe, L'\\') ? wcsrchr(exe, L'\\') + 1 : exe;
  SYSTEMTIME t;
  GetSystemTime(&t);
  char line[uvclq73::camrecord::kMaxLine];
  _snprintf(line, sizeof line,
            "session pid=%lu exe=%ls serial=%s time=%04u-%02u-%02uT%02u:%02u:%02uZ real=%ls",
            GetCurrentProcessId(), exeName, gMaskSerial ? "masked" : "clear", t.wYear, t.wMonth,
            t.wDay, t.wHour, t.wMinute, t.wSecond, real);
  line[sizeof line - 1] = 0;
  writeLine(line);
  if (!gReal) {
    _snprintf(line, sizeof line, "note pid=%lu cannot load the real library: error %lu",
              GetCurrentProcessId(), loadError);
    writeLine(line);
    return;
  }
  gOpen =
      reinterpret_cast<OpenFn>(reinterpret_cast<void *>(GetProcAddress(gReal, "Cam_OpenDevice")));
  gReset =
      reinterpret_cast<ResetFn>(reinterpret_cast<void *>(GetProcAddress(gReal, "Cam_ResetDevice")));
  gIoctl = reinterpret_cast<IoctlFn>(
      reinterpret_cast<void *>(GetProcAddress(gReal, "Cam_DeviceIOCtrl")));
  gClose =
      reinterpret_cast<CloseFn>(reinterpret_cast<void *>(GetProcAddress(gReal, "Cam_CloseDevice")));
}

void endSession() {
  char line[96];
  _snprintf(line, sizeof line, "end pid=%lu calls=%ld", GetCurrentProcessId(), gCalls);
  line[sizeof line - 1] = 0;
  writeLine(line);
}

// An entry point the real library lacks: what a call of a missing function
// cannot be, a failure with ERROR_PROC_NOT_FOUND, recorded as such.
void noteMissing(const char *name) {
  char line[96];
  _snprintf(line, sizeof line, "note pid=%lu the real library has no %s", GetCurrentProcessId(),
            name);
  line[sizeof line - 1] = 0;
  writeLine(line);
  SetLastError(ERROR_PROC_NOT_FOUND);
}

}  // namespace

CAMRECORD_EXPORT int32_t __cdecl Cam_OpenDevice(uint32_t vendorId, uint32_t productId,
                                                int32_t third) {
  if (!gOpen) {
    noteMissing("Cam_OpenDevice");
    return -1;
  }
  const uint64_t start = now();
  const int32_t result = gOpen(vendorId, productId, third);
  const DWORD error = GetLastError();
  const uint64_t stop = now();
  char line[uvclq73::camrecord::kMaxLine];
  char *at = line, *end = line + sizeof line;
  appendText(at, end, "open tid=%lu vid=%04lX pid=%04lX third=%ld", GetCurrentThreadId(),
             static_cast<unsigned long>(vendorId), static_cast<unsigned long>(productId),
             long(third));
  finishCall(line, at, end, result, error, start, stop);
  SetLastError(error);
  return result;
}

CAMRECORD_EXPORT int32_t __cdecl Cam_ResetDevice(uint32_t vendorId, uint32_t productId) {
  if (!gReset) {
    noteMissing("Cam_ResetDevice");
    return 0;
  }
  const uint64_t start = now();
  const int32_t result = gReset(vendorId, productId);
  const DWORD error = GetLastError();
  const uint64_t stop = now();
  char line[uvclq73::camrecord::kMaxLine];
  char *at = line, *end = line + sizeof line;
  appendText(at, end, "reset tid=%lu vid=%04lX pid=%04lX", GetCurrentThreadId(),
             static_cast<unsigned long>(vendorId), static_cast<unsigned long>(productId));
  finishCall(line, at, end, result, error, start, stop);
  SetLastError(error);
  return result;
}

CAMRECORD_EXPORT int32_t __cdecl Cam_DeviceIOCtrl(int32_t handle, uint32_t code, void *in,
                                                  uint32_t inSize, void *out, uint32_t outSize,
                                                  uint32_t *bytesReturned) {
  if (!gIoctl) {
    noteMissing("Cam_DeviceIOCtrl");
    return 0;
  }
  const uint64_t start = now();
  const int32_t result = gIoctl(handle, code, in, inSize, out, outSize, bytesReturned);
  const DWORD error = GetLastError();
  const uint64_t stop = now();
  char line[uvclq73::camrecord::kMaxLine];
  char *at = line, *end = line + sizeof line;
  appendText(at, end, "ioctl tid=%lu handle=%ld code=%04lX insize=%lu outsize=%lu",
             GetCurrentThreadId(), long(handle), static_cast<unsigned long>(code),
             static_cast<unsigned long>(inSize), static_cast<unsigned long>(outSize));
  appendBytes(at, end, "in", in, inSize, false);
  // What the camera answered; a refused request's buffer holds nothing of it.
  appendBytes(at, end, "out", result != 0 ? out : nullptr, outSize,
              gMaskSerial && code == kDeviceIdCode);
  if (bytesReturned != nullptr && result != 0)
    appendText(at, end, " count=%lu", static_cast<unsigned long>(*bytesReturned));
  else
    appendText(at, end, " count=-");
  finishCall(line, at, end, result, error, start, stop);
  SetLastError(error);
  return result;
}

CAMRECORD_EXPORT int32_t __cdecl Cam_CloseDevice(int32_t handle) {
  if (!gClose) {
    noteMissing("Cam_CloseDevice");
    return 0;
  }
  const uint64_t start = now();
  const int32_t result = gClose(handle);
  const DWORD error = GetLastError();
  const uint64_t stop = now();
  char line[uvclq73::camrecord::kMaxLine];
  char *at = line, *end = line + sizeof line;
  appendText(at, end, "close tid=%lu handle=%ld", GetCurrentThreadId(), long(handle));
  finishCall(line, at, end, result, error, start, stop);
  SetLastError(error);
  return result;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(self);
    loadReal(self);
    // Without the real library there is no camera library: the host's load
    // fails as it would without any cam_interface.dll.
    if (!gReal) {
      endSession();
      closeRecording();
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    endSession();
    // Unloaded by FreeLibrary: the real library goes with it. At process
    // exit it is being unloaded anyway.
    if (reserved == nullptr && gReal) FreeLibrary(gReal);
    closeRecording();
  }
  return TRUE;
}
