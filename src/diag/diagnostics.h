// The library's two diagnostic outputs: the modal error box that reports a
// failed operation, and the UTF-16 run log.
#pragma once

namespace uvclq73::lib {

constexpr unsigned kPathUnits = 260;

// Working directory of the process at load: where the run log lives. Empty
// when it could not be read.
extern wchar_t szLogDir[kPathUnits];

// Records the working directory as the log directory; notes in the run log
// when it cannot be read. Called once, when the process loads the library.
void recordLogDir();

// Size of a formatted message, terminator included; longer text is cut.
constexpr unsigned kMessageUnits = 1024;

// Shows a modal "ERROR!!" box (no owner, one OK button, no icon) with the
// printf-style message, and returns once the user dismissed it.
void ShowErrorBox(const wchar_t *format, ...);

// Appends one record with the printf-style message to UvcLq73Run.log in the
// log directory. Never fails visibly: a record that cannot be written is lost.
void WriteRunLog(const wchar_t *format, ...);

}  // namespace uvclq73::lib
