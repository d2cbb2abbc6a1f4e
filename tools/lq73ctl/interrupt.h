// Ctrl+C and console close: never end the process under an open camera.
// The handler only asks the main thread to stop; the main thread closes the
// camera and then lets a console-close wait go.
#pragma once

#include <windows.h>

namespace lq73ctl {

// Posted to the watch window when the user interrupts.
constexpr UINT kStopMessage = WM_APP + 1;

void InstallInterruptHandler();
bool Interrupted();
// The window that receives kStopMessage; null when none is watching.
void SetStopWindow(HWND window);
// Called once the camera is closed, right before the process ends.
void MarkFinished();

}  // namespace lq73ctl
