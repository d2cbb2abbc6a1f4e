// Platform facts for the run log's load-time report.
#pragma once

namespace uvclq73::lib {

// The machine's native processor is x64 or Itanium.
bool IsNative64BitSystem();
// This 32-bit process runs under WOW64 on a 64-bit Windows.
bool IsRunningUnderWow64();

}  // namespace uvclq73::lib
