// lq73panel for real on the virtual display: its controls driven by window
// messages from this process, what it shows compared with the simulated
// camera it drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "UvcLq73.hpp"
#include "child_process.h"
#include "panel_driver.h"
#include "panel_ids.h"
#include "test_paths.h"

using uvclq73::test::panel::PanelProcess;

namespace {

DWORD pidOf(const PanelProcess &panel) {
  DWORD pid = 0;
  GetWindowThreadProcessId(panel.window(), &pid);
  return pid;
}

bool isPollerLine(const std::wstring &line) {
  for (const uvclq73::EventRow &row : uvclq73::kEventRows) {
    const std::wstring name(row.name, row.name + strlen(row.name));
    if (line.rfind(name + L" ", 0) == 0) return true;
  }
  return false;
}

// Clicks and returns the lines the click added: the poller's messages may
// come between them.
std::vector<std::wstring> clickAndRead(PanelProcess &panel, int id) {
  const size_t before = panel.log().size();
  panel.click(id);
  std::vector<std::wstring> added = panel.log(before);
  std::vector<std::wstring> own;
  for (const std::wstring &line : added)
    if (!isPollerLine(line)) own.push_back(line);
  return own;
}

// The screen's pixels in area (screen coordinates), as 0xRRGGBB.
std::vector<uint32_t> screenPixels(const RECT &area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied =
      BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = -height;  // top row first
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  if (!copied || GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                           reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS) == 0)
    pixels.clear();
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  for (uint32_t &p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Waits until the screen shows only color in area (true), or until a limit
// no repaint comes near.
bool waitUntilScreenShows(const RECT &area, uint32_t color) {
  const DWORD start = GetTickCount();
  do {
    const std::vector<uint32_t> pixels = screenPixels(area);
    if (!pixels.empty() &&
        std::all_of(pixels.begin(), pixels.end(), [color](uint32_t p) { return p == color; }))
      return true;
    Sleep(20);
  } while (GetTickCount() - start < 20000);
  return false;
}

std::string describe(PanelProcess &panel) {
  std::string text = "--- panel list:\n";
  for (const std::wstring &line : panel.log()) text += uvclq73::test::narrow(line) + "\n";
  return text;
}

TEST(Panel, ShowsWhatTheCameraReports) {
  PanelProcess panel({"--no-box"}, uvclq73::test::ctl::distinctCamera);
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_EQ(panel.text(IDC_STATE), L"open: model LQ40 (selector 0x3322)");
  const std::pair<int, const wchar_t *> fields[] = {
      {IDC_SERIAL, L"ABCDEFGHIJKLMNOP"}, {IDC_LED, L"5"},
      {IDC_USER_ACTIVE, L"7"},           {IDC_EXPOSURE, L"777"},
      {IDC_EXPOSURE_MODE, L"auto"},      {IDC_STANDBY, L"45"},
  };
  for (const auto &field : fields) EXPECT_EQ(panel.text(field.first), field.second) << field.first;
  EXPECT_EQ(panel.log().at(0), L"open model LQ40 (selector 0x3322): ok") << describe(panel);
  EXPECT_EQ(panel.close(), 0);
  EXPECT_TRUE(panel.shownBoxes().empty());
}

// Each control does its one operation on the camera, and the panel shows
// what the camera then reports.
TEST(Panel, EveryOperationReachesTheCamera) {
  struct Case {
    const char *what;
    std::function<void(PanelProcess &)> enter;
    int button;
    std::function<bool(const CamSimState &)> camera;
    const wchar_t *line;
    int shownId;
    const wchar_t *shown;
  };
  const Case cases[] = {
      {"led", [](PanelProcess &p) { p.setText(IDC_LED_EDIT, L"4"); }, IDC_LED_SET,
       [](const CamSimState &s) { return s.ledLevel == 4; }, L"LED level 4: ok", IDC_LED, L"4"},
      {"exposure",
       [](PanelProcess &p) {
         p.setText(IDC_EXP_EDIT, L"300");
         p.select(IDC_EXP_MODE, 1);
       },
       IDC_EXP_SET,
       [](const CamSimState &s) { return s.exposureValue == 300 && s.exposureMode == 0; },
       L"exposure 300 auto: ok", IDC_EXPOSURE_MODE, L"auto"},
      {"standby time", [](PanelProcess &p) { p.setText(IDC_STANDBY_EDIT, L"70000"); },
       IDC_STANDBY_SET, [](const CamSimState &s) { return s.standbyTime == 70000; },
       L"standby time 70000: ok", IDC_STANDBY, L"70000"},
      {"setting", [](PanelProcess &p) { p.select(IDC_SETTING, 1); }, IDC_SETTING_SET,
       [](const CamSimState &s) { return s.settingMode == 3; },  // mode 1 is the camera's 3
       L"setting mode 1: ok", 0, nullptr},
      {"focus", nullptr, IDC_AF, [](const CamSimState &s) { return s.afTriggers == 1; },
       L"trigger focus: ok", 0, nullptr},
      {"sensor open", nullptr, IDC_SENSOR_OPEN,
       [](const CamSimState &s) { return s.sensorOpen == 1; }, L"sensor open: ok", 0, nullptr},
      {"sensor close", nullptr, IDC_SENSOR_CLOSE,
       [](const CamSimState &s) { return s.sensorOpen == 0; }, L"sensor close: ok", 0, nullptr},
      {"sensor standby", nullptr, IDC_SENSOR_STANDBY,
       [](const CamSimState &s) { return s.sensorState == 2; }, L"sensor standby: ok", 0, nullptr},
      {"sensor resume", nullptr, IDC_SENSOR_RESUME,
       [](const CamSimState &s) { return s.sensorState == 3; }, L"sensor resume: ok", 0, nullptr},
  };
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.enter) c.enter(panel);
    EXPECT_EQ(clickAndRead(panel, c.button), std::vector<std::wstring>{c.line}) << describe(panel);
    camsimLock(&panel.camera());
    const bool reached = c.camera(panel.camera());
    camsimUnlock(&panel.camera());
    EXPECT_TRUE(reached);
    if (c.shown != nullptr) {
      EXPECT_EQ(panel.text(c.shownId), c.shown);
    }
  }
  EXPECT_EQ(panel.close(), 0);
  EXPECT_TRUE(panel.shownBoxes().empty());
}

TEST(Panel, RefusesInputOutOfRangeWithoutTouchingTheCamera) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  panel.setText(IDC_LED_EDIT, L"nine");
  EXPECT_EQ(clickAndRead(panel, IDC_LED_SET),
            std::vector<std::wstring>{L"LED level 'nine' is not a number (0..6)"});
  // Each names the camera's own identity, 04F2:A002, but not as VID:PID.
  for (const wchar_t *usb : {L"04F2-A002", L"04F2:A002x", L"04F2:A002 ", L"04F2:0A002",
                             L" 04F2:A002", L"0x4F2:A002", L"04F2:", L":A002"}) {
    SCOPED_TRACE(uvclq73::test::narrow(usb));
    panel.setText(IDC_USB, usb);
    EXPECT_EQ(clickAndRead(panel, IDC_OPEN_USB),
              std::vector<std::wstring>{std::wstring(L"USB identity: '") + usb +
                                        L"' is not VID:PID in hex"});
  }
  camsimLock(&panel.camera());
  EXPECT_EQ(panel.camera().ledLevel, 0);
  camsimUnlock(&panel.camera());
  EXPECT_EQ(panel.text(IDC_STATE), L"open: model LQ40 (selector 0x3322)");
  EXPECT_EQ(panel.close(), 0);
}

// Zoom, focus and LED follow the poller's messages, and each message is
// listed as it comes.
TEST(Panel, FollowsThePollersMessagesLive) {
  PanelProcess panel({"--no-box"}, [](CamSimState &s) {
    uvclq73::test::ctl::setZoomAndFocus(s, 321, 45);
    s.propertyPage[16] = 2;
  });
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_TRUE(panel.waitForLog(L"zoom 321")) << describe(panel);
  EXPECT_TRUE(panel.waitForLog(L"focus 45")) << describe(panel);
  EXPECT_TRUE(panel.waitForLog(L"led 2")) << describe(panel);
  EXPECT_EQ(panel.text(IDC_ZOOM), L"321");
  EXPECT_EQ(panel.text(IDC_FOCUS), L"45");

  camsimLock(&panel.camera());
  uvclq73::test::ctl::setZoomAndFocus(panel.camera(), 400, 45);
  panel.camera().propertyPage[19] = 0x04;  // a focus event
  camsimUnlock(&panel.camera());
  EXPECT_TRUE(panel.waitForText(IDC_ZOOM, L"400")) << describe(panel);
  EXPECT_TRUE(panel.waitForLog(L"zoom 400")) << describe(panel);
  EXPECT_TRUE(panel.waitForLog(L"af-event focus=45 flags=0x04")) << describe(panel);

  // Valid levels are 0..6: the top one is shown as it is, the next as not valid.
  const std::pair<uint8_t, const wchar_t *> levels[] = {{6, L"6"}, {7, L"7 (not valid)"}};
  for (const auto &level : levels) {
    SCOPED_TRACE(level.first);
    camsimLock(&panel.camera());
    panel.camera().propertyPage[16] = level.first;
    camsimUnlock(&panel.camera());
    EXPECT_TRUE(panel.waitForLog(L"led " + std::to_wstring(level.first))) << describe(panel);
    EXPECT_EQ(panel.text(IDC_LED), level.second);
  }
  EXPECT_EQ(panel.close(), 0);
}

// Another program changes the exposure: the camera raises its exposure
// event, and the panel shows the new value and mode without "Read again";
// a focus run raises the focus event, which the panel lists.
TEST(Panel, ShowsAnExposureAnotherProgramSets) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  ASSERT_EQ(panel.text(IDC_EXPOSURE_MODE), L"manual");
  const std::wstring cwd = uvclq73::test::makeTempDir(L"panel-other");
  uvclq73::test::ChildOptions options;
  options.environment =
      uvclq73::test::ctl::environmentBlock({"CAMSIM_INSTANCE=" + panel.instance()});
  options.dir = cwd;
  options.output = uvclq73::test::ChildOptions::Output::None;
  uvclq73::test::Child other;
  ASSERT_TRUE(other.start(uvclq73::test::joinPath(uvclq73::test::exeDir(), L"lq73ctl.exe"),
                          L"lq73ctl.exe --no-box exposure 640 auto", options))
      << other.problem();
  const bool ended = other.waitForEnd(20000);
  uvclq73::test::removeTree(cwd);
  ASSERT_TRUE(ended) << "lq73ctl did not end";
  ASSERT_EQ(other.exitCode(), 0u);
  EXPECT_TRUE(panel.waitForLog(L"ae-event exposure=640 flags=0x01")) << describe(panel);
  EXPECT_TRUE(panel.waitForText(IDC_EXPOSURE_MODE, L"auto")) << describe(panel);
  EXPECT_EQ(panel.text(IDC_EXPOSURE), L"640");

  panel.click(IDC_AF);
  EXPECT_TRUE(panel.waitForLog(L"af-event focus=50 flags=0x04")) << describe(panel);
  EXPECT_EQ(panel.close(), 0);
}

// With zoom switched off a zoom change made together with a focus change is
// not reported, though the focus change (sent after it in the same poll) is.
TEST(Panel, SwitchesChooseWhatThePollerReports) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  ASSERT_TRUE(panel.waitForLog(L"zoom 100")) << describe(panel);
  ASSERT_TRUE(panel.checked(IDC_SWITCH + 2));
  panel.click(IDC_SWITCH + 2);  // zoom
  EXPECT_FALSE(panel.checked(IDC_SWITCH + 2));
  camsimLock(&panel.camera());
  uvclq73::test::ctl::setZoomAndFocus(panel.camera(), 555, 77);
  camsimUnlock(&panel.camera());
  ASSERT_TRUE(panel.waitForLog(L"focus 77")) << describe(panel);
  for (const std::wstring &line : panel.log()) EXPECT_NE(line, L"zoom 555");
  EXPECT_EQ(panel.text(IDC_ZOOM), L"100");
  EXPECT_EQ(panel.close(), 0);
}

// The library's boxes, of an operation on the panel's thread and of the
// poller on its own, are listed and never appear with --no-box.
TEST(Panel, ListsTheLibrarysBoxes) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  camsimLock(&panel.camera());
  panel.camera().refuseCode = 0xA002;
  camsimUnlock(&panel.camera());
  panel.setText(IDC_LED_EDIT, L"3");
  // The box is listed as it is raised, before the operation's result.
  EXPECT_EQ(clickAndRead(panel, IDC_LED_SET),
            (std::vector<std::wstring>{L"box: NG: SetLEDValue", L"LED level 3: failed"}))
      << describe(panel);

  camsimLock(&panel.camera());
  panel.camera().refuseCode = 0x1005;
  panel.camera().refuseCount = 1;
  camsimUnlock(&panel.camera());
  EXPECT_TRUE(panel.waitForLog(L"box: NG: GetPropEx")) << describe(panel);
  EXPECT_EQ(panel.close(), 0);
  EXPECT_TRUE(panel.shownBoxes().empty());
}

// Without --no-box a box is shown as the library shows it (answered here),
// and listed too.
TEST(Panel, ShowsBoxesUnlessToldNotTo) {
  PanelProcess panel({});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  camsimLock(&panel.camera());
  panel.camera().refuseCode = 0xA002;
  camsimUnlock(&panel.camera());
  panel.setText(IDC_LED_EDIT, L"3");
  // The list's empty background, at its foot, where no line and no box is.
  RECT list = {};
  GetWindowRect(GetDlgItem(panel.window(), IDC_LOG), &list);
  InflateRect(&list, -4, -4);
  const RECT foot = {list.left, list.bottom - 4, list.left + 4, list.bottom};
  const std::vector<uint32_t> background = screenPixels(foot);
  ASSERT_FALSE(background.empty());
  // Posted: the panel's thread waits in the box until it is answered.
  panel.clickLater(IDC_LED_SET);
  HWND box = nullptr;
  for (const DWORD start = GetTickCount(); box == nullptr && GetTickCount() - start < 20000;) {
    std::vector<HWND> found = uvclq73::test::ctl::windowsOf(pidOf(panel), L"#32770");
    if (!found.empty())
      box = found[0];
    else
      Sleep(20);
  }
  ASSERT_NE(box, nullptr) << "no box appeared";
  RECT shown = {}, covered = {};
  GetWindowRect(box, &shown);
  ASSERT_TRUE(IntersectRect(&covered, &shown, &list)) << "the box does not cover the list";
  EXPECT_TRUE(panel.waitForLog(L"LED level 3: failed")) << describe(panel);
  EXPECT_EQ(panel.shownBoxes(), std::vector<std::wstring>{L"NG: SetLEDValue"});
  EXPECT_TRUE(panel.waitForLog(L"box: NG: SetLEDValue")) << describe(panel);
  // Where the box was, the list is painted again.
  EXPECT_TRUE(waitUntilScreenShows(covered, background[0])) << describe(panel);
  EXPECT_EQ(panel.close(), 0);
}

TEST(Panel, ClosesAndOpensAgainByUsbIdentity) {
  PanelProcess panel({"--no-box"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_EQ(clickAndRead(panel, IDC_CLOSE), std::vector<std::wstring>{L"close: ok"});
  EXPECT_EQ(panel.text(IDC_STATE), L"closed");
  EXPECT_EQ(panel.text(IDC_SERIAL), L"-");
  camsimLock(&panel.camera());
  for (int32_t h : panel.camera().openHandles) EXPECT_EQ(h, -1);
  camsimUnlock(&panel.camera());

  panel.setText(IDC_USB, L"04F2:A002");
  EXPECT_EQ(clickAndRead(panel, IDC_OPEN_USB), std::vector<std::wstring>{L"open USB 04F2:A002: ok"})
      << describe(panel);
  EXPECT_EQ(panel.text(IDC_STATE), L"open: USB 04F2:A002");
  EXPECT_EQ(panel.text(IDC_SERIAL), L"SN73A0020001CAFE");

  // Closing the window closes the camera.
  EXPECT_EQ(panel.close(), 0);
  camsimLock(&panel.camera());
  for (int32_t h : panel.camera().openHandles) EXPECT_EQ(h, -1);
  camsimUnlock(&panel.camera());
}

// A model from the list: the simulated camera's opens; another model's
// camera is not there, and the library's box says so in the list.
TEST(Panel, OpensAModelFromItsList) {
  struct Case {
    const char *code;
    std::vector<std::wstring> lines;
    const wchar_t *state;
  };
  const Case cases[] = {
      {"LQ40", {L"open model LQ40 (selector 0x3322): ok"}, L"open: model LQ40 (selector 0x3322)"},
      {"LQ73",
       {L"box: three failures \xFF0Copen device failed!",
        L"open model LQ73 (selector 0x0303): failed"},
       L"closed (the open of model LQ73 (selector 0x0303) failed)"},
  };
  PanelProcess panel({"--no-box", "--no-open"});
  ASSERT_TRUE(panel.ready()) << panel.problem();
  EXPECT_EQ(panel.text(IDC_STATE), L"closed");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    int index = -1;
    for (size_t i = 0; index < 0 && i < std::size(uvclq73::kModels); ++i)
      if (strcmp(uvclq73::kModels[i].code, c.code) == 0) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    panel.select(IDC_MODEL, index);
    EXPECT_EQ(clickAndRead(panel, IDC_OPEN_MODEL), c.lines) << describe(panel);
    EXPECT_EQ(panel.text(IDC_STATE), c.state);
  }
  EXPECT_EQ(panel.close(), 0);
}

// --capture writes a picture of the window, then the panel closes itself.
TEST(Panel, CapturesItselfAsABitmap) {
  const std::wstring dir = uvclq73::test::makeTempDir(L"panel-shot");
  const std::wstring bmp = uvclq73::test::joinPath(dir, L"panel.bmp");
  PanelProcess panel(
      {"--no-box", "--capture", uvclq73::test::narrow(bmp), "--capture-after", "200"});
  EXPECT_EQ(panel.waitForEnd(), 0);
  HANDLE file =
      CreateFileW(bmp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BITMAPFILEHEADER head = {};
  BITMAPINFOHEADER info = {};
  DWORD got = 0;
  ReadFile(file, &head, sizeof head, &got, nullptr);
  ReadFile(file, &info, sizeof info, &got, nullptr);
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  EXPECT_EQ(head.bfType, 0x4D42);
  EXPECT_EQ(info.biBitCount, 24);
  EXPECT_GT(info.biWidth, 700);
  EXPECT_GT(info.biHeight, 500);
  const DWORD stride = (static_cast<DWORD>(info.biWidth) * 3 + 3) & ~3u;
  EXPECT_EQ(size, head.bfOffBits + stride * static_cast<DWORD>(info.biHeight));
  uvclq73::test::removeTree(dir);
}

}  // namespace
