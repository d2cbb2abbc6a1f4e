#pragma once

#include "options.h"

namespace uvclq73::ctl {

int runDemo(const Options &options);

}  // namespace uvclq73::ctl
