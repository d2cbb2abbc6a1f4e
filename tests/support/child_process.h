// Runs another program of the test run and collects what it printed: for
// tests that must happen in a process of their own (a copy of the test
// program in another folder, a host with another working directory).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace lq73test {

struct ChildRun {
  bool started = false;
  DWORD exitCode = 0xFFFFFFFF;  // 99 when it had to be ended after the time limit
  std::string output;           // stdout and stderr together
  // output cut into lines, without their line ends
  std::vector<std::string> lines() const;
};

// Runs exe with args (appended to its quoted path) in dir. A child still
// running after timeoutMs – a stuck box, say – is ended, so it cannot hold
// the test.
ChildRun runChild(const std::wstring &exe, const std::wstring &args, const std::wstring &dir,
                  DWORD timeoutMs = 30000);

// Text cut at '\n', a trailing '\r' dropped from each line.
std::vector<std::string> splitLines(const std::string &text);

}  // namespace lq73test
