// lq73panel as its users expect: operations that start from the camera's
// values, labels that tell camera from sensor, a message list that can be
// cleared, copied and saved and scrolls sideways, lq73ctl's words for bad
// numbers, an Exit and Escape, and usage errors a user can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "child_process.h"
#include "panel_driver.h"
#include "panel_ids.h"
#include "test_paths.h"

using uvclq73::test::panel::PanelProcess;

namespace {

constexpr DWORD kLimitMs = 20000;  // far beyond any run: only a stuck panel meets it
constexpr DWORD kRecheckMs = 20;

std::string describe(PanelProcess &panel) {
  std::string text = "--- panel list:\n";
  for (const std::wstring &line : panel.log()) text += uvclq73::test::narrow(line) + "\n";
  return text;
}

BOOL CALLBACK firstVisibleEdit(HWND child, LPARAM found) {
  wchar_t cls[16] = {};
  GetClassNameW(child, cls, 16);
  if (lstrcmpiW(cls, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND *>(found) = child;
  return FALSE;
}

DWORD pidOf(const PanelProcess &panel) {
  DWORD pid = 0;
  GetWindowThreadProcessId(panel.window(), &pid);
  return pid;
}

TEST(PanelUse, OperationsStartFromWhatTheCameraHolds) {
  PanelProcess panel({"--no-box"}, uvclq73::test::ctl::distinctCamera);
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_EQ(panel.text(IDC_LED_EDIT), L"5");
  EXPECT_EQ(panel.text(IDC_EXP_EDIT), L"777");
  EXPECT_EQ(panel.text(IDC_EXP_MODE), L"auto");
  EXPECT_EQ(panel.text(IDC_STANDBY_EDIT), L"45");
  // The camera cannot report its setting mode: the list asks for one rather
  // than show one as if the camera had, and holds the four from the start.
  EXPECT_EQ(panel.text(IDC_SETTING), L"choose");
  const size_t before = panel.log().size();
  panel.click(IDC_SETTING_SET);
  EXPECT_EQ(panel.log(before), std::vector<std::wstring>{L"setting mode: choose one of 1..4"});
  HWND settings = GetDlgItem(panel.window(), IDC_SETTING);
  ASSERT_EQ(SendMessageW(settings, CB_GETCOUNT, 0, 0), 5);
  for (int mode = 1; mode <= 4; ++mode) {
    panel.select(IDC_SETTING, mode);
    EXPECT_EQ(panel.text(IDC_SETTING), std::to_wstring(mode));
  }
  EXPECT_EQ(panel.close(), 0);
}

TEST(PanelUse, CameraAndSensorButtonsSayWhatTheyClose) {
  PanelProcess panel({"--no-box", "--no-open"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_EQ(panel.text(IDC_CLOSE), L"Close camera");
  EXPECT_EQ(panel.text(IDC_SENSOR_CLOSE), L"Close sensor");
  EXPECT_EQ(panel.text(IDC_SENSOR_OPEN), L"Open sensor");
  EXPECT_EQ(panel.close(), 0);
}

// Numbers as lq73ctl reads them and says they are wrong.
TEST(PanelUse, NumbersReadAndRefusedAsLq73ctlDoes) {
  struct Case {
    int edit, button;
    const wchar_t *text;
    const wchar_t *line;
  };
  const Case cases[] = {
      {IDC_LED_EDIT, IDC_LED_SET, L"35", L"LED level 35 is out of range (0..6)"},
      {IDC_LED_EDIT, IDC_LED_SET, L"0x4", L"LED level 4: ok"},
      {IDC_STANDBY_EDIT, IDC_STANDBY_SET, L"-1",
       L"standby time -1 is out of range (0..4294967295)"},
      {IDC_EXP_EDIT, IDC_EXP_SET, L"4x", L"exposure value '4x' is not a number (0..2147483647)"},
  };
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  for (const Case &c : cases) {
    SCOPED_TRACE(uvclq73::test::narrow(c.line));
    panel.setText(c.edit, c.text);
    const size_t before = panel.log().size();
    panel.click(c.button);
    std::vector<std::wstring> added = panel.log(before);
    EXPECT_NE(std::find(added.begin(), added.end(), c.line), added.end()) << describe(panel);
  }
  EXPECT_EQ(panel.close(), 0);
}

TEST(PanelUse, SwitchChangesAreListed) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  panel.click(IDC_SWITCH + 2);  // zoom
  panel.click(IDC_SWITCH + 2);
  EXPECT_TRUE(panel.waitForLog(L"switch zoom: off")) << describe(panel);
  EXPECT_TRUE(panel.waitForLog(L"switch zoom: on")) << describe(panel);
  EXPECT_EQ(panel.close(), 0);
}

// A line wider than the list can be scrolled to; Clear empties the list.
// No camera: the poller of an open one could list a change after the Clear.
TEST(PanelUse, MessageListScrollsSidewaysAndClears) {
  PanelProcess panel({"--no-box", "--no-open"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  HWND list = GetDlgItem(panel.window(), IDC_LOG);
  RECT client = {};
  GetClientRect(list, &client);
  panel.setText(IDC_USB, std::wstring(150, L'9'));
  panel.click(IDC_OPEN_USB);
  EXPECT_GT(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), client.right) << describe(panel);
  panel.click(IDC_LOG_CLEAR);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 0);
  EXPECT_EQ(panel.close(), 0);
}

TEST(PanelUse, CopyPutsTheLinesOnTheClipboard) {
  PanelProcess panel({"--no-box", "--no-open"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  panel.setText(IDC_USB, L"nothing");
  panel.click(IDC_OPEN_USB);
  panel.click(IDC_LOG_COPY);
  std::wstring copied;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *text = static_cast<const wchar_t *>(GlobalLock(data))) copied = text;
    GlobalUnlock(data);
  }
  CloseClipboard();
  EXPECT_NE(copied.find(L"  USB identity: 'nothing' is not VID:PID in hex\r\n"), std::wstring::npos)
      << uvclq73::test::narrow(copied);
  EXPECT_EQ(panel.close(), 0);
}

// Save asks for a file (answered here as a user would) and writes the lines.
TEST(PanelUse, SaveWritesTheListToTheChosenFile) {
  const std::wstring dir = uvclq73::test::makeTempDir(L"panel-save");
  const std::wstring path = uvclq73::test::joinPath(dir, L"messages.log");
  PanelProcess panel({"--no-box", "--no-open"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  panel.setText(IDC_USB, L"nothing");
  panel.click(IDC_OPEN_USB);
  panel.clickLater(IDC_LOG_SAVE);
  // The dialog, then its file name edit.
  HWND dialog = nullptr;
  const DWORD start = GetTickCount();
  while (dialog == nullptr && GetTickCount() - start < kLimitMs) {
    std::vector<HWND> found = uvclq73::test::ctl::windowsOf(pidOf(panel), L"#32770");
    if (!found.empty())
      dialog = found[0];
    else
      Sleep(kRecheckMs);
  }
  ASSERT_NE(dialog, nullptr) << "no save dialog appeared";
  HWND edit = nullptr;
  EnumChildWindows(dialog, firstVisibleEdit, reinterpret_cast<LPARAM>(&edit));
  ASSERT_NE(edit, nullptr) << "the save dialog has no file name edit";
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(panel.waitForLog(L"saved to " + path)) << describe(panel);
  std::string saved;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) saved.append(buffer, got);
  CloseHandle(file);
  EXPECT_NE(saved.find("  USB identity: 'nothing' is not VID:PID in hex\r\n"), std::string::npos)
      << saved;
  EXPECT_EQ(panel.close(), 0);
  uvclq73::test::removeTree(dir);
}

TEST(PanelUse, ExitAndEscapeEndThePanel) {
  {
    PanelProcess panel({"--no-box"});
    ASSERT_TRUE(panel.ready()) << panel.problem();
    panel.clickLater(IDC_EXIT);
    EXPECT_EQ(panel.waitForEnd(), 0);
  }
  {
    PanelProcess panel({"--no-box"});
    ASSERT_TRUE(panel.ready()) << panel.problem();
    // A key pressed in one of its edits reaches the panel's message loop.
    HWND edit = GetDlgItem(panel.window(), IDC_LED_EDIT);
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_EQ(panel.waitForEnd(), 0);
    camsimLock(&panel.camera());
    for (int32_t h : panel.camera().openHandles) EXPECT_EQ(h, -1);
    camsimUnlock(&panel.camera());
  }
}

// A GUI program's user never sees stderr: a bad command line is shown in a
// box, and the panel ends with 2.
TEST(PanelUse, UsageErrorsAreShownInABox) {
  const std::wstring cwd = uvclq73::test::makeTempDir(L"panel-usage");
  const std::wstring exe = uvclq73::test::joinPath(uvclq73::test::exeDir(), L"lq73panel.exe");
  std::wstring cmdline = L"lq73panel.exe --model LQ99";
  uvclq73::test::ChildOptions options;
  options.environment = uvclq73::test::ctl::environmentBlock({"CAMSIM_PRIVATE=1"});
  options.dir = cwd;
  options.output = uvclq73::test::ChildOptions::Output::None;
  uvclq73::test::Child panel;
  ASSERT_TRUE(panel.start(exe, cmdline, options)) << panel.problem();
  std::set<HWND> answered;
  std::vector<std::wstring> texts;
  const DWORD start = GetTickCount();
  while (texts.empty() && GetTickCount() - start < kLimitMs && !panel.ended(kRecheckMs))
    uvclq73::test::ctl::answerBoxes(panel.pid(), answered, texts);
  const bool ended = panel.ended(kLimitMs);
  if (!ended) panel.kill(1, kLimitMs);
  const DWORD code = panel.exitCode();
  uvclq73::test::removeTree(cwd);
  ASSERT_TRUE(ended) << "the panel did not end after its usage box";
  EXPECT_EQ(code, 2u);
  ASSERT_EQ(texts.size(), 1u) << "no usage box appeared";
  EXPECT_EQ(texts[0].rfind(L"lq73panel: unknown model 'LQ99'", 0), 0u)
      << uvclq73::test::narrow(texts[0]);
  EXPECT_NE(texts[0].find(L"usage: lq73panel"), std::wstring::npos);
}

}  // namespace
