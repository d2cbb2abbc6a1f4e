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

// Makes sure the desktop of this process's session exists. Wine starts the
// desktop's process on demand, from the first process that needs it, and
// that process hands it its standard handles: a child of a test that came
// first would leave the desktop holding the test's output pipe, which then
// never ends. Called before every child is created.
void ensureDesktop();

// CreateProcessW of exe with cmdline in dir (flags and environment as
// CreateProcessW takes them) that inherits the given standard handles and no
// other handle of this process; null ones are left out. On failure problem
// says which step failed and why.
bool createChild(const std::wstring &exe, std::wstring &cmdline, const std::wstring &dir,
                 DWORD flags, void *environment, HANDLE in, HANDLE out, HANDLE err,
                 PROCESS_INFORMATION &pi, std::string &problem);

// Ends process with code and waits at most limitMs for it to be gone; false
// when it was not.
bool endProcess(HANDLE process, UINT code, DWORD limitMs);

// A pipe for a child's output: the write end goes to the child, the read end
// stays here and is read without ever blocking, so no wait on the child's
// output is without a bound.
class OutputPipe {
 public:
  OutputPipe();
  ~OutputPipe();
  OutputPipe(const OutputPipe &) = delete;
  OutputPipe &operator=(const OutputPipe &) = delete;

  // Null when the pipe could not be made.
  HANDLE writeEnd() const { return write_; }
  // Once the child has it: from then on only the child's end keeps the pipe
  // open.
  void closeWriteEnd();
  // Reads what is there; false once the pipe has ended (every write end
  // closed).
  bool drain();
  // Reads until the pipe ends, at most limitMs; false when it did not end.
  bool finish(DWORD limitMs);
  const std::string &text() const { return text_; }

 private:
  HANDLE read_ = nullptr, write_ = nullptr;
  bool ended_ = false;
  std::string text_;
};

// Runs exe with args (appended to its quoted path) in dir. A child still
// running after timeoutMs – a stuck box, say – is ended, so it cannot hold
// the test; so is its output, read for at most a few seconds more after it
// ended (a note in output says when that did not reach its end).
ChildRun runChild(const std::wstring &exe, const std::wstring &args, const std::wstring &dir,
                  DWORD timeoutMs = 30000);

// Text cut at '\n', a trailing '\r' dropped from each line.
std::vector<std::string> splitLines(const std::string &text);

}  // namespace lq73test
