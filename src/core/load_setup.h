// What the library does when a process loads it.
#pragma once

namespace uvclq73::lib {

// Records the log directory and writes the platform report to the run log.
void processAttachSetup();

}  // namespace uvclq73::lib
