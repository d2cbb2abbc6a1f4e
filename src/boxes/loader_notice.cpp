#include "loader_notice.h"

#include <winternl.h>

#include <cstring>

namespace uvclq73::boxes {
namespace {

// The records and entry points of ntdll's DLL notices (LdrRegisterDllNotification),
// as the platform documents them; the Windows headers of the toolchain do
// not declare them.
struct DllNoticeData {
  ULONG flags;
  const UNICODE_STRING *fullDllName;
  const UNICODE_STRING *baseDllName;
  void *dllBase;
  ULONG sizeOfImage;
};
constexpr ULONG kReasonLoaded = 1;
constexpr ULONG kReasonUnloaded = 2;
using DllNoticeFn = VOID(CALLBACK *)(ULONG reason, const DllNoticeData *data, void *context);
using RegisterFn = LONG(NTAPI *)(ULONG flags, DllNoticeFn notice, void *context, void **cookie);

LoaderNotice gNotice = nullptr;

VOID CALLBACK onDllNotice(ULONG reason, const DllNoticeData *data, void * /*context*/) {
  if (data == nullptr || data->baseDllName == nullptr || gNotice == nullptr) return;
  if (reason != kReasonLoaded && reason != kReasonUnloaded) return;
  gNotice(reason == kReasonLoaded, data->baseDllName->Buffer,
          data->baseDllName->Length / sizeof(wchar_t), static_cast<HMODULE>(data->dllBase),
          data->sizeOfImage);
}

}  // namespace

bool listenToLoader(LoaderNotice notice) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC entry = ntdll != nullptr ? GetProcAddress(ntdll, "LdrRegisterDllNotification") : nullptr;
  if (entry == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  RegisterFn registerNotice = nullptr;
  std::memcpy(&registerNotice, &entry, sizeof registerNotice);
  gNotice = notice;
  void *cookie = nullptr;  // never unregistered: this DLL stays loaded
  const LONG status = registerNotice(0, onDllNotice, nullptr, &cookie);
  if (status < 0) {
    gNotice = nullptr;
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

}  // namespace uvclq73::boxes
