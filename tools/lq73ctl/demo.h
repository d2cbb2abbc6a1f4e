#pragma once

#include "options.h"

namespace lq73ctl {

int RunDemo(const Options &options);

}  // namespace lq73ctl
