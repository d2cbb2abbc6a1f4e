/*
 * Asks kernel32 for the native processor type and for this process's WOW64 status.
 */
#include "diag/platform.h"

#include <windows.h>

namespace uvclq73::lib {

bool IsNative64BitSystem() {
  SYSTEM_INFO info = {};
  // GetSystemInfo would report an x86 processor to a 32-bit process under WOW64, hence the native
  // variant.
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool IsRunningUnderWow64() {
  // Looked up at run time: older 32-bit systems lack the function.
  using IsWow64ProcessFn = BOOL(WINAPI *)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return false;
  auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void *>(GetProcAddress(kernel, "IsWow64Process")));
  if (isWow64Process == nullptr) return false;
  // Starts at 0, so a call that fails without writing it yields false.
  BOOL bIsWow64 = 0;
  isWow64Process(GetCurrentProcess(), &bIsWow64);
  return bIsWow64 == 1;
}

}  // namespace uvclq73::lib
