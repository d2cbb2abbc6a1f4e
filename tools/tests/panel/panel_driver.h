// Drives lq73panel.exe from outside as a user would, by window messages: it
// starts the panel on a simulated camera of its own, finds its window and
// controls, sets edit texts and combo selections, clicks buttons and reads
// back statics and the message list. A click is sent, so the panel has
// handled it when click() returns.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "child_env.h"
#include "child_process.h"

namespace uvclq73::test::panel {

class PanelProcess {
 public:
  explicit PanelProcess(const std::vector<std::string> &args,
                        const uvclq73::test::ctl::Script &script = {});
  ~PanelProcess();
  PanelProcess(const PanelProcess &) = delete;
  PanelProcess &operator=(const PanelProcess &) = delete;

  // The panel's window was found; why not otherwise.
  bool ready() const { return window_ != nullptr; }
  // The panel's window: for what the calls below do not reach.
  HWND window() const { return window_; }
  const std::string &problem() const { return problem_; }

  std::wstring text(int id) const;
  void setText(int id, const std::wstring &text);
  void select(int id, int index);  // a combo box's selection
  void click(int id);
  // Posts the click: for a click whose handler waits (in a box).
  void clickLater(int id);
  bool checked(int id) const;
  // The message list, oldest first, without the time stamps; from line
  // `from` on.
  std::vector<std::wstring> log(size_t from = 0) const;
  // Waits until a line of the list equals line (true), or until the
  // safety limit; the list is re-read whenever the panel has been idle.
  bool waitForLog(const std::wstring &line);
  // Waits until control id shows expected, the same way.
  bool waitForText(int id, const std::wstring &expected);

  // The camera the panel drives; lock it to read several fields at once.
  CamSimState &camera() { return *camera_.state(); }
  // Its instance (CAMSIM_INSTANCE): another program that names it drives
  // the same camera.
  const std::string &instance() const { return instance_; }

  // Closes the panel as its close box would; its exit code, or -1 when it
  // had to be ended.
  int close();
  // Waits for the panel to end by itself; its exit code, or -1 as above.
  int waitForEnd();
  // Boxes that appeared on screen (the driver answered them with OK).
  std::vector<std::wstring> shownBoxes();

 private:
  HWND item(int id) const { return GetDlgItem(window_, id); }
  void answerBoxes();

  std::string instance_;
  uvclq73::test::ctl::InstanceCamera camera_;
  uvclq73::test::Child child_;
  std::wstring cwd_;
  HWND window_ = nullptr;
  std::string problem_;
  std::vector<std::wstring> shownBoxes_;
  std::set<HWND> answered_;
  bool ended_ = false;
};

}  // namespace uvclq73::test::panel
