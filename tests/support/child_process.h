// Runs another program of the test run and collects what it printed: for
// tests that must happen in a process of their own (a copy of the test
// program in another folder, a host with another working directory).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uvclq73::test {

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

// CreateProcessW of exe with cmdline in dir (empty: this process's; flags and environment as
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
  // open: made at once; otherwise by open().
  explicit OutputPipe(bool open = true);
  ~OutputPipe();
  bool open();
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
  // Blocks until size bytes came (true) or the pipe ended: for a caller that
  // times a round trip, whose child ending ends the wait.
  bool readExactly(void *into, DWORD size);

 private:
  HANDLE read_ = nullptr, write_ = nullptr;
  bool ended_ = false;
  std::string text_;
};

// How a child is started and what it is given.
struct ChildOptions {
  enum class Output { None, Together, Apart };

  std::wstring dir;          // its working directory; empty: this process's
  std::wstring environment;  // a UTF-16 environment block; empty: this process's
  bool suspended = false;    // created suspended; resume() lets it run
  DWORD flags = 0;           // more CreateProcessW flags (CREATE_NEW_CONSOLE, say)
  bool input = false;        // a pipe to its stdin; otherwise it has none
  // stdout and stderr: not given, on one pipe (out()), or each on its own.
  Output output = Output::Together;
};

// A child process held on its own pipes, which are all it inherits: its
// output read while it runs, waited for and ended with bounds, ended with the
// object if it still runs then.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // Starts exe with the whole command line cmdline; false, with problem()
  // saying which step failed, when it could not.
  bool start(const std::wstring &exe, const std::wstring &cmdline,
             const ChildOptions &options = {});
  bool started() const { return pi_.hProcess != nullptr; }
  const std::string &problem() const { return problem_; }
  DWORD pid() const { return pi_.dwProcessId; }
  HANDLE process() const { return pi_.hProcess; }
  void resume() const;

  // Its stdout (with stderr when together), and its stderr when apart.
  OutputPipe &out() { return out_; }
  OutputPipe &err() { return err_; }
  // The write end of its stdin; null without one, or once closed.
  HANDLE input() const { return input_; }
  void closeInput();

  // Reads output until done(what stdout has brought so far) holds (true),
  // the output ended, or limitMs passed.
  bool waitForOutput(const std::function<bool(const std::string &)> &done, DWORD limitMs);
  // Waits at most limitMs for the child to end, reading its output and
  // calling eachPoll every pollMs meanwhile; true when it ended.
  bool waitForEnd(DWORD limitMs, const std::function<void()> &eachPoll = {}, DWORD pollMs = 20);
  // Ends it with code and waits at most limitMs for it to be gone; false when
  // it was not.
  bool kill(UINT code, DWORD limitMs);
  // Whether it has ended, waiting at most waitMs for it.
  bool ended(DWORD waitMs = 0) const;
  DWORD exitCode() const;

 private:
  void drain();

  PROCESS_INFORMATION pi_ = {};
  std::string problem_;
  OutputPipe out_{false}, err_{false};
  HANDLE input_ = nullptr;
};

// Runs exe with args (appended to its quoted path) in dir. A child still
// running after timeoutMs – a stuck box, say – is ended, so it cannot hold
// the test; so is its output, read for at most a few seconds more after it
// ended (a note in output says when that did not reach its end).
ChildRun runChild(const std::wstring &exe, const std::wstring &args, const std::wstring &dir,
                  DWORD timeoutMs = 30000);

// Text cut at '\n', a trailing '\r' dropped from each line.
std::vector<std::string> splitLines(const std::string &text);

}  // namespace uvclq73::test
