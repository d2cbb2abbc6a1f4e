// What the library does when a process loads it.
#pragma once

namespace lq73 {

constexpr unsigned kPathUnits = 260;

// Working directory of the process at load: where the run log lives. Empty
// when it could not be read.
extern wchar_t szLogDir[kPathUnits];

// Records the log directory and writes the platform report to the run log.
void ProcessAttachSetup();

}  // namespace lq73
