/*
 * Builds the panel's child controls from fixed pixel positions and from tables of fields, models,
 * sensor buttons and poller switches. buildControls runs once, during WM_CREATE, and gives each
 * control that is used later an ID by which the other methods find it. The order in which combo
 * lines are added matters, since the command code reads the selected index as a table position or
 * as a value. Camera controls start enabled; the open or closed state set afterwards by
 * Panel::create() settles that.
 */
#include "panel_layout.h"

#include <cwchar>
#include <string>

#include "panel_text.h"

namespace uvclq73::panel {

// Two columns, told apart in buildControls by x below 200: the left at 20, the right at 225. A
// field with x between them needs that test looked at as well.
const Field kFields[8] = {
    {L"Serial", IDC_SERIAL, 20, 115, 300},
    {L"LED level", IDC_LED, 20, 140, 95},
    {L"User active", IDC_USER_ACTIVE, 225, 140, 100},
    {L"Exposure", IDC_EXPOSURE, 20, 165, 95},
    {L"Mode", IDC_EXPOSURE_MODE, 225, 165, 100},
    {L"Standby time", IDC_STANDBY, 20, 190, 95},
    {L"Zoom", IDC_ZOOM, 20, 215, 95},
    {L"Focus", IDC_FOCUS, 225, 215, 100},
};

// The camera's Close is "Close camera": these are the sensor's.
const SensorButton kSensorButtons[4] = {
    {IDC_SENSOR_OPEN, uvclq73::SensorAction::Open, L"Open sensor", L"open"},
    {IDC_SENSOR_CLOSE, uvclq73::SensorAction::Close, L"Close sensor", L"close"},
    {IDC_SENSOR_STANDBY, uvclq73::SensorAction::Standby, L"Standby", L"standby"},
    {IDC_SENSOR_RESUME, uvclq73::SensorAction::Resume, L"Resume", L"resume"},
};

namespace {

// Makes child controls of one window, with position and size in client pixels. Windows destroys
// them along with their parent, so no handle is kept for cleanup.
class Builder {
 public:
  explicit Builder(HWND window) : window_(window) {}

  HWND add(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int w, int h, int id,
           DWORD exStyle = 0) {
    // For a child window the menu argument carries the control ID. The int is widened to pointer
    // size first, so the cast to HMENU does not change size.
    const INT_PTR menuId = id;
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                        reinterpret_cast<HMENU>(menuId), GetModuleHandleW(nullptr), nullptr);
    // Controls start with the old system font; the stock GUI font needs no deleting.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return control;
  }
  void label(const wchar_t *text, int x, int y, int w) {
    // The 3 pixels bring the label's text level with the text of the edit or value beside it. The
    // ID -1 marks a control that nothing looks up.
    add(L"STATIC", text, SS_LEFT, x, y + 3, w, 18, -1);
  }
  void value(int id, int x, int y, int w) {
    add(L"STATIC", L"-", SS_LEFT | SS_SUNKEN, x, y, w, 20, id);
  }
  void button(const wchar_t *text, int id, int x, int y, int w) {
    add(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, x, y, w, 23, id);
  }
  void edit(int id, const wchar_t *text, int x, int y, int w) {
    add(L"EDIT", text, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, x, y, w, 22, id, WS_EX_CLIENTEDGE);
  }
  HWND combo(int id, int x, int y, int w) {
    // For a drop-down combo the height includes the opened list, so 300 is not the height of the
    // closed box.
    return add(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, w, 300, id);
  }
  void group(const wchar_t *text, int x, int y, int w, int h) {
    add(L"BUTTON", text, BS_GROUPBOX, x, y, w, h, -1);
  }

 private:
  HWND window_;
};

void addString(HWND combo, const std::wstring &text) {
  // The combo copies the string, so the caller may reuse its buffer for the next line.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

void buildControls(HWND window, uint32_t selector, uvclq73::UsbId usb) {
  Builder b(window);
  wchar_t text[64];

  b.label(L"Model", 10, 10, 45);
  HWND models = b.combo(IDC_MODEL, 60, 10, 170);
  for (const uvclq73::ModelRow &row : uvclq73::kModels) {
    std::swprintf(text, 64, L"%ls  (0x%04X)", widen(row.code).c_str(), row.selector);
    addString(models, text);
    // The row's distance from the start of kModels equals its line number, because lines are added
    // in table order and the combo does not sort. IDC_OPEN_MODEL turns the index back into a row
    // the same way. A selector that is not in the table selects nothing.
    if (row.selector == selector)
      SendMessageW(models, CB_SETCURSEL, static_cast<WPARAM>(&row - uvclq73::kModels), 0);
  }
  b.button(L"Open model", IDC_OPEN_MODEL, 240, 9, 95);
  b.label(L"USB", 10, 40, 45);
  std::swprintf(text, 64, L"%04X:%04X", usb.vendor, usb.product);
  b.edit(IDC_USB, text, 60, 40, 170);
  b.button(L"Open USB", IDC_OPEN_USB, 240, 39, 95);
  b.button(L"Close camera", IDC_CLOSE, 340, 39, 90);
  b.add(L"STATIC", L"closed", SS_LEFT, 10, 72, 420, 18, IDC_STATE);

  b.group(L"What the camera reports", 10, 95, 420, 175);
  for (const Field &f : kFields) {
    // On the left the label spans 20 to 115 and the value starts at 120; on the right 225 to 315
    // and 320. The left values that have a neighbour are 95 wide and end at 215, just short of the
    // right column.
    b.label(f.label, f.x, f.y, f.x < 200 ? 95 : 90);
    b.value(f.id, f.x < 200 ? 120 : 320, f.y, f.width);
  }
  b.button(L"Read again", IDC_READ, 20, 240, 95);

  // The edits show the camera's values once it is open.
  b.group(L"Operations", 10, 278, 420, 205);
  b.button(L"Trigger focus", IDC_AF, 20, 298, 110);
  b.label(L"LED level", 20, 328, 95);
  b.edit(IDC_LED_EDIT, L"", 120, 328, 60);
  b.button(L"Set", IDC_LED_SET, 350, 327, 70);
  b.label(L"Exposure", 20, 358, 95);
  b.edit(IDC_EXP_EDIT, L"", 120, 358, 60);
  HWND modes = b.combo(IDC_EXP_MODE, 190, 358, 90);
  addString(modes, L"manual");
  addString(modes, L"auto");
  SendMessageW(modes, CB_SETCURSEL, 0, 0);
  b.button(L"Set", IDC_EXP_SET, 350, 357, 70);
  b.label(L"Standby time", 20, 388, 95);
  b.edit(IDC_STANDBY_EDIT, L"", 120, 388, 60);
  b.button(L"Set", IDC_STANDBY_SET, 350, 387, 70);
  // The camera does not report its setting mode: the list starts on a line
  // that asks for one (index 0), the modes 1..4 at their own index.
  b.label(L"Setting mode", 20, 418, 95);
  HWND settings = b.combo(IDC_SETTING, 120, 418, 90);
  for (const wchar_t *mode : {L"choose", L"1", L"2", L"3", L"4"}) addString(settings, mode);
  SendMessageW(settings, CB_SETCURSEL, 0, 0);
  b.button(L"Set", IDC_SETTING_SET, 350, 417, 70);
  b.label(L"Sensor", 20, 450, 45);
  // One width for each entry of kSensorButtons, in the same order. With gaps of 4 the buttons
  // start at 70, 159, 248 and 322, and the last ends at 392, inside the group.
  const int widths[] = {85, 85, 70, 70};
  int x = 70;
  for (size_t i = 0; i < 4; ++i) {
    b.button(kSensorButtons[i].label, kSensorButtons[i].id, x, 449, widths[i]);
    x += widths[i] + 4;
  }

  b.group(L"Poller messages", 10, 488, 420, 48);
  for (size_t i = 0; i < uvclq73::kEventKinds; ++i) {
    const uvclq73::EventRow &row = uvclq73::kEventRows[i];
    // Boxes are 81 apart and 78 wide, so the fifth runs from 344 to 422 and still fits in the
    // group that ends at 430.
    HWND box = b.add(L"BUTTON", widen(row.name).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP,
                     20 + static_cast<int>(i) * 81, 508, 78, 20, IDC_SWITCH + static_cast<int>(i));
    // Checked from the start, so the first camera opened is polled for every kind. BM_SETCHECK
    // sends no BN_CLICKED, so nothing is logged or restarted here.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  }

  b.label(L"Messages, boxes and operations", 440, 7, 350);
  // Extended selection lets the user pick a range of lines for Copy.
  b.add(L"LISTBOX", L"",
        LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
        440, 28, 350, 475, IDC_LOG, WS_EX_CLIENTEDGE);
  b.button(L"Clear", IDC_LOG_CLEAR, 440, 512, 70);
  b.button(L"Copy", IDC_LOG_COPY, 514, 512, 70);
  b.button(L"Save...", IDC_LOG_SAVE, 588, 512, 70);
  b.button(L"Exit", IDC_EXIT, 720, 512, 70);
}

}  // namespace uvclq73::panel
