// A 64-bit host of its own for a test: a child bridge_tests.exe that runs one
// DISABLED_ child test, whose output is read with a bound and which can be
// killed from outside, as a crash would end it.
#pragma once

#include <windows.h>

#include <string>

#include "child_process.h"

namespace uvclq73::test {

class HostChild {
 public:
  // Starts child test `test` ("Suite.DISABLED_Name") in dir, with extra
  // CreateProcessW flags (CREATE_NEW_CONSOLE, say). This run's sharding is
  // not passed on, so the child runs its one test.
  HostChild(const wchar_t *test, const std::wstring &dir, DWORD flags = 0);
  ~HostChild();
  HostChild(const HostChild &) = delete;
  HostChild &operator=(const HostChild &) = delete;

  bool started() const { return child_.started(); }
  DWORD pid() const { return child_.pid(); }
  // Waits up to timeoutMs for a line "helper <id>" from the child; 0 when
  // none came.
  DWORD waitHelper(DWORD timeoutMs = 30000);
  // TerminateProcess; true once the child has ended.
  bool kill();
  // Waits up to timeoutMs for the child to end by itself, reading its output;
  // false when it did not (it is then killed).
  bool waitExit(DWORD timeoutMs, DWORD &exitCode);
  const std::string &output() { return child_.out().text(); }

 private:
  Child child_;
};

}  // namespace uvclq73::test
