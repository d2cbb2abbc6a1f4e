// Ctrl+C and console close: never end the process under an open camera.
// The handler only asks the main thread to stop; the main thread closes the
// camera and then lets a console-close wait go.
#pragma once

#include <windows.h>

namespace lq73ctl {

void InstallInterruptHandler();
bool Interrupted();
// Signalled once the user interrupts: what a wait for the end watches.
HANDLE InterruptEvent();
// Called once the camera is closed, right before the process ends.
void MarkFinished();

}  // namespace lq73ctl
