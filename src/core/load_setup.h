// What the library does when a process loads it.
#pragma once

namespace lq73 {

// Records the log directory and writes the platform report to the run log.
void ProcessAttachSetup();

}  // namespace lq73
