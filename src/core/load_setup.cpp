/*
 * Prepares the run log at process attach, then reports the platform through it.
 */
#include "core/load_setup.h"

#include "diag/diagnostics.h"
#include "diag/platform.h"

namespace uvclq73::lib {

void processAttachSetup() {
  // Must come first: WriteRunLog builds its path from the directory recorded here.
  recordLogDir();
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

}  // namespace uvclq73::lib
