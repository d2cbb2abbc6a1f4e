// Ctrl+C and console close: never end the process under an open camera.
// The handler only asks the main thread to stop; the main thread closes the
// camera and then lets a console-close wait go. A command that can be stuck
// in the camera (check) may give a second Ctrl+C something to do at once.
#pragma once

#include <windows.h>

namespace uvclq73::ctl {

void installInterruptHandler();
bool interrupted();
// Signalled once the user interrupts: what a wait for the end watches.
HANDLE interruptEvent();
// Called once the camera is closed, right before the process ends.
void markFinished();
// What a second Ctrl+C does, on the handler's thread: it should end the
// process. Without one a second Ctrl+C is taken as the first.
void onSecondInterrupt(void (*action)());

}  // namespace uvclq73::ctl
