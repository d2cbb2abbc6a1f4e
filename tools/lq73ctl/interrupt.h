// Ctrl+C and console close: never end the process under an open camera.
// The handler only asks the main thread to stop; the main thread closes the
// camera and then lets a console-close wait go.
#pragma once

#include <windows.h>

namespace uvclq73::ctl {

void installInterruptHandler();
bool interrupted();
// Signalled once the user interrupts: what a wait for the end watches.
HANDLE interruptEvent();
// Called once the camera is closed, right before the process ends.
void markFinished();

}  // namespace uvclq73::ctl
