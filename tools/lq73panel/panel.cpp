#include "panel.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "capture.h"
#include "panel_ids.h"

namespace lq73panel {
namespace {

// From the watcher's thread: wParam EventKind | flags << 8 | generation << 16,
// lParam value. A message of an earlier watcher (still queued when it
// stopped) is dropped.
constexpr UINT kEventMessage = WM_APP + 1;
// From the thread of a box: lParam a std::wstring* with its text.
constexpr UINT kBoxMessage = WM_APP + 2;
constexpr UINT_PTR kCaptureTimer = 1;
constexpr int kLogLimit = 1000;

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 545;

// Controls that act on an open camera.
constexpr int kCameraControls[] = {
    IDC_CLOSE,          IDC_READ,          IDC_AF,           IDC_LED_EDIT,    IDC_LED_SET,
    IDC_EXP_EDIT,       IDC_EXP_MODE,      IDC_EXP_SET,      IDC_SENSOR_OPEN, IDC_SENSOR_CLOSE,
    IDC_SENSOR_STANDBY, IDC_SENSOR_RESUME, IDC_STANDBY_EDIT, IDC_STANDBY_SET, IDC_SETTING,
    IDC_SETTING_SET,
};

// What the camera reports: label at x (left or right column), value beside.
struct Field {
  const wchar_t *label;
  int id;
  int x, y, width;
};
constexpr Field kFields[] = {
    {L"Serial", IDC_SERIAL, 20, 115, 300},
    {L"LED level", IDC_LED, 20, 140, 95},
    {L"User active", IDC_USER_ACTIVE, 225, 140, 100},
    {L"Exposure", IDC_EXPOSURE, 20, 165, 95},
    {L"Mode", IDC_EXPOSURE_MODE, 225, 165, 100},
    {L"Standby time", IDC_STANDBY, 20, 190, 95},
    {L"Zoom", IDC_ZOOM, 20, 215, 95},
    {L"Focus", IDC_FOCUS, 225, 215, 100},
};

struct SensorButton {
  int id;
  uvclq73::SensorAction action;
  const wchar_t *label;
  const wchar_t *name;
};
constexpr SensorButton kSensorButtons[] = {
    {IDC_SENSOR_OPEN, uvclq73::SensorAction::Open, L"Open", L"open"},
    {IDC_SENSOR_CLOSE, uvclq73::SensorAction::Close, L"Close", L"close"},
    {IDC_SENSOR_STANDBY, uvclq73::SensorAction::Standby, L"Standby", L"standby"},
    {IDC_SENSOR_RESUME, uvclq73::SensorAction::Resume, L"Resume", L"resume"},
};

std::wstring Widen(const char *text) {
  std::wstring out;
  for (; *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

std::wstring Format(const wchar_t *format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  std::vswprintf(buffer, 512, format, args);
  va_end(args);
  return buffer;
}

const wchar_t *ModeName(uvclq73::ExposureMode mode) {
  return mode == uvclq73::ExposureMode::Manual ? L"manual"
         : mode == uvclq73::ExposureMode::Auto ? L"auto"
                                               : L"unknown";
}

std::wstring ModelName(uint32_t selector) {
  const uvclq73::ModelRow *row = uvclq73::findModel(selector);
  return Format(L"model %ls (selector 0x%04X)", row ? Widen(row->code).c_str() : L"?", selector);
}

class Panel {
 public:
  explicit Panel(const PanelOptions &options) : options_(options) {}

  bool Create() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Panel::Proc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = LQ73PANEL_CLASS;
    RegisterClassW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    window_ =
        CreateWindowExW(0, LQ73PANEL_CLASS, L"lq73panel", style, 40, 40, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, module, this);
    if (window_ == nullptr) return false;
    threadId_ = GetCurrentThreadId();
    boxes_ = std::make_unique<uvclq73::BoxWatcher>(
        [this](const uvclq73::Box &box) { OnBoxRaised(box); },
        options_.dismissBoxes ? uvclq73::BoxWatcher::Mode::Dismiss
                              : uvclq73::BoxWatcher::Mode::Show);
    if (!boxes_->attached()) Log(L"the library's boxes cannot be watched");
    if (options_.open == PanelOptions::Model)
      OpenModel(options_.selector);
    else if (options_.open == PanelOptions::Usb)
      OpenUsb(options_.usb);
    else
      ShowClosed(L"closed");
    // Shown once the first open is done, so what it shows is complete.
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    if (!options_.capturePath.empty())
      SetTimer(window_, kCaptureTimer, options_.captureAfterMs, nullptr);
    return true;
  }

 private:
  // ---- Window --------------------------------------------------------------

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<Panel *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case WM_CREATE:
        self->window_ = window;
        self->Build();
        return 0;
      case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
      case kEventMessage:
        self->OnEvent(wParam, lParam);
        return 0;
      case kBoxMessage: {
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring *>(lParam));
        self->Log(L"box: " + *text);
        return 0;
      }
      case WM_TIMER:
        if (wParam == kCaptureTimer) {
          KillTimer(window, kCaptureTimer);
          if (!CaptureWindow(window, self->options_.capturePath))
            std::fprintf(stderr, "lq73panel: the capture failed\n");
          DestroyWindow(window);
        }
        return 0;
      case WM_DESTROY:
        self->CloseCamera(false);
        self->boxes_.reset();
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  HWND Add(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int w, int h, int id,
           DWORD exStyle = 0) {
    const INT_PTR menuId = id;
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                        reinterpret_cast<HMENU>(menuId), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return control;
  }
  void Label(const wchar_t *text, int x, int y, int w) {
    Add(L"STATIC", text, SS_LEFT, x, y + 3, w, 18, -1);
  }
  void Value(int id, int x, int y, int w) {
    Add(L"STATIC", L"-", SS_LEFT | SS_SUNKEN, x, y, w, 20, id);
  }
  void Button(const wchar_t *text, int id, int x, int y, int w) {
    Add(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, x, y, w, 23, id);
  }
  void Edit(int id, const wchar_t *text, int x, int y, int w) {
    Add(L"EDIT", text, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, x, y, w, 22, id, WS_EX_CLIENTEDGE);
  }
  HWND Combo(int id, int x, int y, int w) {
    return Add(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, w, 300, id);
  }
  void Group(const wchar_t *text, int x, int y, int w, int h) {
    Add(L"BUTTON", text, BS_GROUPBOX, x, y, w, h, -1);
  }

  void Build() {
    Label(L"Model", 10, 10, 45);
    HWND models = Combo(IDC_MODEL, 60, 10, 170);
    for (const uvclq73::ModelRow &row : uvclq73::kModels) {
      SendMessageW(models, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(
                       Format(L"%ls  (0x%04X)", Widen(row.code).c_str(), row.selector).c_str()));
      if (row.selector == options_.selector)
        SendMessageW(models, CB_SETCURSEL, static_cast<WPARAM>(&row - uvclq73::kModels), 0);
    }
    Button(L"Open model", IDC_OPEN_MODEL, 240, 9, 95);
    Label(L"USB", 10, 40, 45);
    Edit(IDC_USB, Format(L"%04X:%04X", options_.usb.vendor, options_.usb.product).c_str(), 60, 40,
         170);
    Button(L"Open USB", IDC_OPEN_USB, 240, 39, 95);
    Button(L"Close", IDC_CLOSE, 340, 39, 90);
    Add(L"STATIC", L"closed", SS_LEFT, 10, 72, 420, 18, IDC_STATE);

    Group(L"What the camera reports", 10, 95, 420, 175);
    for (const Field &f : kFields) {
      Label(f.label, f.x, f.y, f.x < 200 ? 95 : 90);
      Value(f.id, f.x < 200 ? 120 : 320, f.y, f.width);
    }
    Button(L"Read again", IDC_READ, 20, 240, 95);

    Group(L"Operations", 10, 278, 420, 205);
    Button(L"Trigger focus", IDC_AF, 20, 298, 110);
    Label(L"LED level", 20, 328, 95);
    Edit(IDC_LED_EDIT, L"3", 120, 328, 60);
    Button(L"Set", IDC_LED_SET, 350, 327, 70);
    Label(L"Exposure", 20, 358, 95);
    Edit(IDC_EXP_EDIT, L"400", 120, 358, 60);
    HWND modes = Combo(IDC_EXP_MODE, 190, 358, 90);
    SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"manual"));
    SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"auto"));
    SendMessageW(modes, CB_SETCURSEL, 0, 0);
    Button(L"Set", IDC_EXP_SET, 350, 357, 70);
    Label(L"Standby time", 20, 388, 95);
    Edit(IDC_STANDBY_EDIT, L"60", 120, 388, 60);
    Button(L"Set", IDC_STANDBY_SET, 350, 387, 70);
    Label(L"Setting mode", 20, 418, 95);
    HWND settings = Combo(IDC_SETTING, 120, 418, 60);
    for (const wchar_t *mode : {L"1", L"2", L"3", L"4"})
      SendMessageW(settings, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
    SendMessageW(settings, CB_SETCURSEL, 1, 0);
    Button(L"Set", IDC_SETTING_SET, 350, 417, 70);
    Label(L"Sensor", 20, 450, 95);
    int x = 120;
    for (const SensorButton &b : kSensorButtons) {
      Button(b.label, b.id, x, 449, 72);
      x += 76;
    }

    Group(L"Poller messages", 10, 488, 420, 48);
    for (size_t i = 0; i < uvclq73::kEventKinds; ++i) {
      const uvclq73::EventRow &row = uvclq73::kEventRows[i];
      HWND box = Add(L"BUTTON", Widen(row.name).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP,
                     20 + static_cast<int>(i) * 81, 508, 78, 20, IDC_SWITCH + static_cast<int>(i));
      SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    }

    Label(L"Messages, boxes and operations", 440, 7, 350);
    Add(L"LISTBOX", L"", LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_VSCROLL, 440, 28, 350, 508, IDC_LOG,
        WS_EX_CLIENTEDGE);
  }

  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void SetText(int id, const std::wstring &text) { SetWindowTextW(Item(id), text.c_str()); }
  std::wstring Text(int id) const {
    wchar_t buffer[256] = {};
    GetWindowTextW(Item(id), buffer, 256);
    return buffer;
  }

  void Log(const std::wstring &text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const std::wstring line = Format(L"%02u:%02u:%02u.%03u  %ls", t.wHour, t.wMinute, t.wSecond,
                                     t.wMilliseconds, text.c_str());
    HWND list = Item(IDC_LOG);
    while (SendMessageW(list, LB_GETCOUNT, 0, 0) >= kLogLimit)
      SendMessageW(list, LB_DELETESTRING, 0, 0);
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
  }

  // ---- The library's boxes -------------------------------------------------

  // On the thread of the box. The panel's own thread logs at once, so an
  // operation's box is listed before its result; others post.
  void OnBoxRaised(const uvclq73::Box &box) {
    auto *text = new std::wstring(box.text);
    if (GetCurrentThreadId() == threadId_)
      SendMessageW(window_, kBoxMessage, 0, reinterpret_cast<LPARAM>(text));
    else if (!PostMessageW(window_, kBoxMessage, 0, reinterpret_cast<LPARAM>(text)))
      delete text;
  }

  // ---- Camera --------------------------------------------------------------

  void OpenModel(uint32_t selector) {
    CloseCamera(false);
    camera_.emplace(uvclq73::Model{selector});
    Opened(ModelName(selector));
  }

  void OpenUsb(uvclq73::UsbId id) {
    CloseCamera(false);
    camera_.emplace(id);
    Opened(Format(L"USB %04X:%04X", id.vendor, id.product));
  }

  void Opened(const std::wstring &what) {
    if (!*camera_) {
      camera_.reset();
      Log(L"open " + what + L": failed");
      ShowClosed(L"closed (the open of " + what + L" failed)");
      return;
    }
    Log(L"open " + what + L": ok");
    SetText(IDC_STATE, L"open: " + what);
    EnableCameraControls(true);
    ReadAll();
    StartWatcher();
  }

  void CloseCamera(bool log) {
    if (!camera_) return;
    watcher_.reset();
    const bool closed = camera_->close();
    camera_.reset();
    if (log) Log(closed ? L"close: ok" : L"close: failed");
    ShowClosed(L"closed");
  }

  void ShowClosed(const std::wstring &state) {
    SetText(IDC_STATE, state);
    for (const Field &f : kFields) SetText(f.id, L"-");
    EnableCameraControls(false);
  }

  void EnableCameraControls(bool on) {
    for (int id : kCameraControls) EnableWindow(Item(id), on);
  }

  void ShowLed() {
    std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
    SetText(IDC_LED, !led         ? L"unreadable"
                     : led->valid ? Format(L"%d", led->level)
                                  : Format(L"%d (not valid)", led->level));
  }
  void ShowExposure() {
    std::optional<uvclq73::Exposure> exposure = camera_->exposure();
    SetText(IDC_EXPOSURE, exposure ? Format(L"%d", exposure->value) : L"unreadable");
    SetText(IDC_EXPOSURE_MODE, exposure ? ModeName(exposure->mode) : L"-");
  }
  void ShowStandby() { SetText(IDC_STANDBY, Format(L"%u", camera_->standbyTime())); }

  void ReadAll() {
    std::wstring serial;
    for (char c : camera_->serial())
      serial += std::isprint(static_cast<unsigned char>(c)) ? static_cast<wchar_t>(c) : L'?';
    SetText(IDC_SERIAL, serial);
    ShowLed();
    SetText(IDC_USER_ACTIVE, Format(L"%u", camera_->userActive()));
    ShowExposure();
    ShowStandby();
  }

  uvclq73::Switches CheckedSwitches() const {
    uvclq73::Switches switches = uvclq73::Switches::none();
    for (size_t i = 0; i < uvclq73::kEventKinds; ++i)
      switches.on[i] =
          SendMessageW(Item(IDC_SWITCH + static_cast<int>(i)), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return switches;
  }

  // A new set of switches: the old watcher ends its poller, a new one starts.
  void StartWatcher() {
    watcher_.reset();
    const uvclq73::Switches switches = CheckedSwitches();
    if (!camera_ || !switches.any()) return;
    HWND window = window_;
    const WPARAM generation = (++generation_ & 0xFFFFu) << 16;
    watcher_ = std::make_unique<uvclq73::Watcher>(
        *camera_, switches, [window, generation](const uvclq73::Event &e) {
          PostMessageW(window, kEventMessage,
                       static_cast<WPARAM>(e.kind) | static_cast<WPARAM>(e.flags) << 8 | generation,
                       static_cast<LPARAM>(e.value));
        });
    if (!watcher_->started()) Log(L"the poller did not start");
  }

  void OnEvent(WPARAM wParam, LPARAM lParam) {
    if (!watcher_ || (wParam >> 16) != (generation_ & 0xFFFF)) return;
    const auto kind = static_cast<uvclq73::EventKind>(wParam & 0xFF);
    const unsigned flags = static_cast<uint8_t>(wParam >> 8);
    const auto value = static_cast<int32_t>(lParam);
    const std::wstring name = Widen(uvclq73::nameOf(kind));
    switch (kind) {
      case uvclq73::EventKind::Zoom:
        SetText(IDC_ZOOM, Format(L"%d", value));
        break;
      case uvclq73::EventKind::Focus:
        SetText(IDC_FOCUS, Format(L"%d", value));
        break;
      case uvclq73::EventKind::Led:
        SetText(IDC_LED,
                value >= 0 && value <= 6 ? Format(L"%d", value) : Format(L"%d (not valid)", value));
        break;
      case uvclq73::EventKind::FocusEvent:
        SetText(IDC_FOCUS, Format(L"%d", value));
        Log(Format(L"%ls focus=%d flags=0x%02X", name.c_str(), value, flags));
        return;
      case uvclq73::EventKind::ExposureEvent:
        SetText(IDC_EXPOSURE, Format(L"%d", value));
        Log(Format(L"%ls exposure=%d flags=0x%02X", name.c_str(), value, flags));
        return;
    }
    Log(Format(L"%ls %d", name.c_str(), value));
  }

  // ---- Operations ----------------------------------------------------------

  // A whole decimal number of the edit within [low, high]; logged otherwise.
  std::optional<long long> Number(int id, const wchar_t *what, long long low, long long high) {
    const std::wstring text = Text(id);
    wchar_t *end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    if (text.empty() || *end != L'\0' || errno != 0 || value < low || value > high) {
      Log(Format(L"%ls: '%ls' is not a number in %lld..%lld", what, text.c_str(), low, high));
      return std::nullopt;
    }
    return value;
  }

  void Result(const std::wstring &what, bool ok) { Log(what + (ok ? L": ok" : L": failed")); }

  void OnCommand(int id, int code) {
    if (id >= IDC_SWITCH && id < IDC_SWITCH + static_cast<int>(uvclq73::kEventKinds)) {
      if (code == BN_CLICKED && camera_) StartWatcher();
      return;
    }
    if (code != BN_CLICKED) return;
    if (id == IDC_OPEN_MODEL) {
      const LRESULT at = SendMessageW(Item(IDC_MODEL), CB_GETCURSEL, 0, 0);
      if (at >= 0 && static_cast<size_t>(at) < sizeof uvclq73::kModels / sizeof uvclq73::kModels[0])
        OpenModel(uvclq73::kModels[at].selector);
      return;
    }
    if (id == IDC_OPEN_USB) {
      unsigned vendor = 0, product = 0;
      wchar_t extra = 0;
      const std::wstring text = Text(IDC_USB);
      if (std::swscanf(text.c_str(), L"%x:%x%lc", &vendor, &product, &extra) != 2 ||
          vendor > 0xFFFF || product > 0xFFFF) {
        Log(L"USB identity: '" + text + L"' is not VID:PID in hex");
        return;
      }
      OpenUsb(uvclq73::UsbId{static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)});
      return;
    }
    if (!camera_) return;
    uvclq73::Camera &camera = *camera_;
    switch (id) {
      case IDC_CLOSE:
        CloseCamera(true);
        break;
      case IDC_READ:
        ReadAll();
        Log(L"read again");
        break;
      case IDC_AF:
        Result(L"trigger focus", camera.triggerFocus());
        break;
      case IDC_LED_SET:
        if (std::optional<long long> level = Number(IDC_LED_EDIT, L"LED level", 0, 6)) {
          Result(Format(L"LED level %lld", *level),
                 camera.setLedLevel(static_cast<int32_t>(*level)));
          ShowLed();
        }
        break;
      case IDC_EXP_SET:
        if (std::optional<long long> value = Number(IDC_EXP_EDIT, L"exposure", 0, INT32_MAX)) {
          const bool manual = SendMessageW(Item(IDC_EXP_MODE), CB_GETCURSEL, 0, 0) == 0;
          const uvclq73::ExposureMode mode =
              manual ? uvclq73::ExposureMode::Manual : uvclq73::ExposureMode::Auto;
          Result(Format(L"exposure %lld %ls", *value, ModeName(mode)),
                 camera.setExposure(static_cast<int32_t>(*value), mode));
          ShowExposure();
        }
        break;
      case IDC_STANDBY_SET:
        if (std::optional<long long> time =
                Number(IDC_STANDBY_EDIT, L"standby time", 0, UINT32_MAX)) {
          Result(Format(L"standby time %lld", *time),
                 camera.setStandbyTime(static_cast<uint32_t>(*time)));
          ShowStandby();
        }
        break;
      case IDC_SETTING_SET: {
        const auto mode =
            static_cast<int32_t>(SendMessageW(Item(IDC_SETTING), CB_GETCURSEL, 0, 0) + 1);
        Result(Format(L"setting mode %d", mode), camera.setSetting(mode));
        break;
      }
      default:
        for (const SensorButton &b : kSensorButtons)
          if (b.id == id) Result(std::wstring(L"sensor ") + b.name, camera.sensor(b.action));
        break;
    }
  }

  PanelOptions options_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::unique_ptr<uvclq73::BoxWatcher> boxes_;
  std::optional<uvclq73::Camera> camera_;
  std::unique_ptr<uvclq73::Watcher> watcher_;
  unsigned generation_ = 0;  // of the running watcher
};

}  // namespace

bool CreatePanel(const PanelOptions &options) {
  // Lives as long as the process: its window and its watchers refer to it.
  static Panel *panel = nullptr;
  if (panel != nullptr) return false;
  panel = new Panel(options);
  return panel->Create();
}

}  // namespace lq73panel
