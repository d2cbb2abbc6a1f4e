// ImportHook: points one import of a loaded module (its import address
// table entry) at a test's function for the life of the object, so that a
// test can stand between the library and a system call it makes. The C++
// layer's ImportSlot, under the name the tests know:
//   ImportHook hook(lib.module(), "KERNEL32.dll", "CreateThread", replacement);
// installed() is false when the module has no such import; original() is
// the function the import pointed at before.
#pragma once

#include "UvcLq73Import.hpp"

namespace uvclq73::test {

using ImportHook = uvclq73::ImportSlot;

}  // namespace uvclq73::test
