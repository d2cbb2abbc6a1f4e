// The library's error boxes as lq73ctl reports them: every box's text on
// stderr as it is raised, on whatever thread, and the box dismissed at once
// unless somebody can answer it.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace uvclq73::ctl {

// True when boxes should be left on screen: stdin is a console and there is
// a display to show them on.
bool someoneCanAnswerBoxes();

// Starts watching boxes for the rest of the run.
void watchBoxes(BoxPolicy policy);
// Text of the last box raised so far; empty when none was.
std::string lastBox();
// How many boxes were raised so far, and the texts of those after the first
// `from`: what one step raised.
size_t boxCount();
std::vector<std::string> boxesSince(size_t from);

}  // namespace uvclq73::ctl
