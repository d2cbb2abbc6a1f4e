#include "core/load_setup.h"

#include <direct.h>
#include <wchar.h>

#include "core/diagnostics.h"
#include "core/platform.h"

namespace lq73 {

wchar_t szLogDir[kPathUnits] = {};

void ProcessAttachSetup() {
  if (_wgetcwd(szLogDir, kPathUnits) == nullptr) {
    szLogDir[0] = L'\0';
    WriteRunLog(L"can't get Dll path");
  }
  if (IsNative64BitSystem()) {
    WriteRunLog(L"This system is X64");
    if (IsRunningUnderWow64())
      WriteRunLog(L"Application is running on Wow64");
    else
      WriteRunLog(L"Not Found Wow64, this application must be running on Wow64 if X64!!");
  } else {
    WriteRunLog(L"This system is X86");
  }
}

}  // namespace lq73
