// The library's error boxes as lq73ctl reports them: every box's text on
// stderr as it is raised, on whatever thread, and the box dismissed at once
// unless somebody can answer it.
#pragma once

#include <string>

#include "options.h"

namespace lq73ctl {

// True when boxes should be left on screen: stdin is a console and there is
// a display to show them on.
bool SomeoneCanAnswerBoxes();

// Starts watching boxes for the rest of the run.
void WatchBoxes(BoxPolicy policy);
// Text of the last box raised so far; empty when none was.
std::string LastBox();

}  // namespace lq73ctl
