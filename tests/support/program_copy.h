// Runs a copy of the test program from a fresh temporary folder: for tests
// whose setting is the folder the program and its DLLs are in (an interface
// library that lacks an entry point, none at all).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace uvclq73::test {

struct ProgramCopy {
  std::wstring name;  // file name of the copy, e.g. L"no_ioctl_internal.exe"
  // Files to put beside it: (full path, name in the folder).
  std::vector<std::pair<std::wstring, std::wstring>> beside;
  std::wstring gtestFilter;  // what the copy runs
};

// Makes the folder, copies this program and the files, runs the copy with
// the filter and removes the folder again. started is false when a copy
// failed.
ChildRun runProgramCopy(const ProgramCopy &copy);

// The copy passed exactly `tests` tests, none of them skipped.
::testing::AssertionResult passedAll(const ChildRun &child, int tests);

}  // namespace uvclq73::test
