/*
 * Runs lq73panel.exe as a child process against a simulated camera of its own and works its window
 * from outside with window messages. The constructor creates the camera, starts the child
 * suspended, applies the script and only then lets it run; if a step fails, the reason is left in
 * problem_. Reads and clicks are sent with a time limit, and the waiting methods also answer
 * message boxes, which would otherwise hold the panel up. The run is ended once, by close, by
 * waitForEnd or at the latest by the destructor.
 */
#include "panel_driver.h"

#include <gtest/gtest.h>

#include "panel_ids.h"
#include "test_paths.h"

namespace uvclq73::test::panel {
namespace {

// Far beyond any run here: only a stuck panel meets them.
constexpr DWORD kStartLimitMs = 30000;
constexpr DWORD kWaitLimitMs = 20000;
constexpr DWORD kEndLimitMs = 20000;
constexpr DWORD kRecheckMs = 20;

// A message sent to a control of the panel, at most kWaitLimitMs: a panel
// that stopped answering fails the test instead of holding it.
LRESULT sendTo(HWND control, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stays 0 when the send fails, so after the reported failure a caller goes on with an empty
  // text, a count of 0 or an unchecked box.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(control, message, wParam, lParam, SMTO_NORMAL, kWaitLimitMs, &result))
    ADD_FAILURE() << "the panel did not handle message 0x" << std::hex << message << std::dec
                  << " to control " << id << " within " << kWaitLimitMs << " ms (error "
                  << GetLastError() << ")";
  return static_cast<LRESULT>(result);
}

}  // namespace

PanelProcess::PanelProcess(const std::vector<std::string> &args,
                           const uvclq73::test::ctl::Script &script)
    : instance_(uvclq73::test::ctl::uniqueInstance("panel")), camera_(instance_) {
  if (camera_.state() == nullptr) {
    problem_ = "no simulated camera: " + std::to_string(GetLastError());
    return;
  }
  const std::wstring exe = uvclq73::test::joinPath(uvclq73::test::exeDir(), L"lq73panel.exe");
  std::wstring cmdline = L"lq73panel.exe";
  for (const std::string &a : args) cmdline += L" " + uvclq73::test::ctl::quote(a);
  uvclq73::test::ChildOptions options;
  // The child gets the same instance name as camera_, which is how both meet at one simulated
  // camera.
  options.environment = uvclq73::test::ctl::environmentBlock({"CAMSIM_INSTANCE=" + instance_});
  // The library writes its run log into the working directory.
  cwd_ = uvclq73::test::makeTempDir(L"lq73panel");
  options.dir = cwd_;
  // Keeps the child from opening the camera before prepare has applied the script.
  options.suspended = true;
  // A window program: no console, nothing to read.
  options.output = uvclq73::test::ChildOptions::Output::None;
  if (!child_.start(exe, cmdline, options)) {
    problem_ = child_.problem();
    return;
  }
  camera_.prepare(script);
  child_.resume();
  // Idle once its first open and reads are done and it waits for input; the
  // window search below has the same limit and says when it was not met.
  WaitForInputIdle(child_.process(), kStartLimitMs);
  // The unsigned difference stays right even when the tick count wraps around to 0.
  const DWORD start = GetTickCount();
  while (window_ == nullptr && GetTickCount() - start < kStartLimitMs) {
    std::vector<HWND> found = uvclq73::test::ctl::windowsOf(child_.pid(), LQ73PANEL_CLASS);
    if (!found.empty()) {
      window_ = found[0];
      break;
    }
    if (child_.ended(kRecheckMs)) {
      problem_ = "the panel ended before its window appeared";
      return;
    }
  }
  if (window_ == nullptr) problem_ = "no panel window appeared";
}

PanelProcess::~PanelProcess() {
  // The panel has to be gone before its directory is removed, as Windows does not delete the
  // working directory of a running process.
  if (child_.started() && !ended_) close();
  if (!cwd_.empty()) uvclq73::test::removeTree(cwd_);
}

std::wstring PanelProcess::text(int id) const {
  wchar_t buffer[512] = {};
  // The buffer belongs to this process; for standard messages like this one Windows copies the
  // text across. At most 511 characters arrive.
  sendTo(item(id), id, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

void PanelProcess::setText(int id, const std::wstring &text) {
  sendTo(item(id), id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void PanelProcess::select(int id, int index) {
  sendTo(item(id), id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void PanelProcess::click(int id) {
  answerBoxes();
  sendTo(item(id), id, BM_CLICK, 0, 0);
}

// Posted, so it returns before the panel handles the click. A click that raises a box needs this:
// click would wait in its send until the box is gone, with nobody answering it.
void PanelProcess::clickLater(int id) { PostMessageW(item(id), BM_CLICK, 0, 0); }

bool PanelProcess::checked(int id) const {
  return sendTo(item(id), id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<std::wstring> PanelProcess::log(size_t from) const {
  std::vector<std::wstring> lines;
  HWND list = item(IDC_LOG);
  const LRESULT count = sendTo(list, IDC_LOG, LB_GETCOUNT, 0, 0);
  for (LRESULT i = static_cast<LRESULT>(from); i < count; ++i) {
    wchar_t buffer[512] = {};
    const LRESULT length = sendTo(list, IDC_LOG, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // The length excludes the terminating zero, so 511 is the longest line that fits; a longer one
    // would overrun the buffer.
    if (length < 0 || length >= 512) continue;
    sendTo(list, IDC_LOG, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    std::wstring line = buffer;
    // "HH:MM:SS.mmm  text"
    lines.push_back(line.size() > 14 ? line.substr(14) : line);
  }
  return lines;
}

// Compares whole lines without their time stamp and searches the log from its start, so a line
// written before the call counts too.
bool PanelProcess::waitForLog(const std::wstring &line) {
  const DWORD start = GetTickCount();
  do {
    for (const std::wstring &l : log())
      if (l == line) return true;
    answerBoxes();
  } while (!child_.ended(kRecheckMs) && GetTickCount() - start < kWaitLimitMs);
  return false;
}

bool PanelProcess::waitForText(int id, const std::wstring &expected) {
  const DWORD start = GetTickCount();
  do {
    if (text(id) == expected) return true;
    answerBoxes();
  } while (!child_.ended(kRecheckMs) && GetTickCount() - start < kWaitLimitMs);
  return false;
}

void PanelProcess::answerBoxes() {
  if (child_.started()) uvclq73::test::ctl::answerBoxes(child_.pid(), answered_, shownBoxes_);
}

std::vector<std::wstring> PanelProcess::shownBoxes() {
  answerBoxes();
  return shownBoxes_;
}

int PanelProcess::close() {
  if (!child_.started() || ended_) return -1;
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  return waitForEnd();
}

int PanelProcess::waitForEnd() {
  if (!child_.started() || ended_) return -1;
  // Set before waiting, so that neither a second call nor the destructor tries to end the panel
  // again, even when this wait fails.
  ended_ = true;
  // Boxes are answered meanwhile, because an open one can keep the panel from closing.
  if (!child_.waitForEnd(
          kEndLimitMs, [this] { answerBoxes(); }, kRecheckMs)) {
    if (!child_.kill(0xDEAD, kEndLimitMs))
      ADD_FAILURE() << "lq73panel.exe was not gone " << kEndLimitMs << " ms after it was ended";
    return -1;
  }
  return static_cast<int>(child_.exitCode());
}

}  // namespace uvclq73::test::panel
