// main() of the 64-bit test programs: GoogleTest's, less the cases that
// cannot hold when the library runs in a helper process, each with its reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Exclusion {
  const char *pattern;
  const char *reason;
};

const Exclusion kAcrossTheBridge[] = {
#include "bridge_exclusions.inc"
};

}  // namespace

int main(int argc, char **argv) {
  // The desktop is made before the library starts a helper: Wine starts the
  // desktop's process from the first process that needs it, with that
  // process's standard handles, and a helper's are its pipes.
  GetDesktopWindow();
  ::testing::InitGoogleMock(&argc, argv);
  std::string filter = ::testing::GTEST_FLAG(filter);
  std::string left;
  for (const Exclusion &e : kAcrossTheBridge) {
    left += left.empty() ? "" : ":";
    left += e.pattern;
  }
  if (!left.empty()) {
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    filter += left;
    ::testing::GTEST_FLAG(filter) = filter;
  }
  return RUN_ALL_TESTS();
}
