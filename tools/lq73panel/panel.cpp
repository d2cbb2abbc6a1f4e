#include "panel.h"

#include <commdlg.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "capture.h"
#include "message_list.h"
#include "numbers.h"
#include "panel_ids.h"
#include "panel_layout.h"

namespace lq73panel {
namespace {

// From the watcher's thread: wParam EventKind | flags << 8 | generation << 16,
// lParam value. A message of an earlier watcher (still queued when it
// stopped) is dropped.
constexpr UINT kEventMessage = WM_APP + 1;
// From the thread of a box: lParam a std::wstring* with its text.
constexpr UINT kBoxMessage = WM_APP + 2;
constexpr UINT_PTR kCaptureTimer = 1;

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

std::string Narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring ModelName(uint32_t selector) {
  const uvclq73::ModelRow *row = uvclq73::findModel(selector);
  return Format(L"model %ls (selector 0x%04X)", row ? Widen(row->code).c_str() : L"?", selector);
}

class Panel {
 public:
  explicit Panel(const PanelOptions &options) : options_(options) {}

  HWND Create() {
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
    if (window_ == nullptr) return nullptr;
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
    return window_;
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
        BuildControls(window, self->options_.selector, self->options_.usb);
        self->log_.Attach(self->Item(IDC_LOG));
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

  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void SetText(int id, const std::wstring &text) { SetWindowTextW(Item(id), text.c_str()); }
  std::wstring Text(int id) const {
    wchar_t buffer[256] = {};
    GetWindowTextW(Item(id), buffer, 256);
    return buffer;
  }

  void Log(const std::wstring &text) { log_.Add(text); }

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
    ShowCurrentInOperations();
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

  // The operations start from what the camera holds, not from made-up
  // values; what could not be read is left empty.
  void ShowCurrentInOperations() {
    std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
    SetText(IDC_LED_EDIT, led && led->valid ? Format(L"%d", led->level) : L"");
    std::optional<uvclq73::Exposure> exposure = camera_->exposure();
    SetText(IDC_EXP_EDIT, exposure ? Format(L"%d", exposure->value) : L"");
    if (exposure && exposure->mode != uvclq73::ExposureMode::Unknown)
      SendMessageW(Item(IDC_EXP_MODE), CB_SETCURSEL,
                   exposure->mode == uvclq73::ExposureMode::Manual ? 0 : 1, 0);
    SetText(IDC_STANDBY_EDIT, Format(L"%u", camera_->standbyTime()));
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

  // The edit's number within [low, high], read as lq73ctl reads numbers;
  // logged in lq73ctl's words otherwise.
  std::optional<long long> Number(int id, const char *what, long long low, long long high) {
    const std::string text = Narrow(Text(id));
    long long value = 0;
    if (lq73ctl::ParseInteger(text, low, high, value)) return value;
    const std::string problem = lq73ctl::NumberProblem(what, text, low, high);
    Log(std::wstring(problem.begin(), problem.end()));
    return std::nullopt;
  }

  void Result(const std::wstring &what, bool ok) { Log(what + (ok ? L": ok" : L": failed")); }

  void OnCommand(int id, int code) {
    if (id >= IDC_SWITCH && id < IDC_SWITCH + static_cast<int>(uvclq73::kEventKinds)) {
      if (code != BN_CLICKED) return;
      const size_t kind = static_cast<size_t>(id - IDC_SWITCH);
      const bool on = SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
      Log(Format(L"switch %ls: %ls", Widen(uvclq73::kEventRows[kind].name).c_str(),
                 on ? L"on" : L"off"));
      if (camera_) StartWatcher();
      return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
      case IDCANCEL:  // Escape
      case IDC_EXIT:
        DestroyWindow(window_);
        return;
      case IDC_LOG_CLEAR:
        log_.Clear();
        return;
      case IDC_LOG_COPY:
        if (!log_.Copy(window_)) Log(L"copy: the clipboard could not be had");
        return;
      case IDC_LOG_SAVE:
        SaveLog();
        return;
      default:
        break;
    }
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
        if (std::optional<long long> level = Number(IDC_LED_EDIT, "LED level", 0, 6)) {
          Result(Format(L"LED level %lld", *level),
                 camera.setLedLevel(static_cast<int32_t>(*level)));
          ShowLed();
        }
        break;
      case IDC_EXP_SET:
        if (std::optional<long long> value = Number(IDC_EXP_EDIT, "exposure value", 0, INT32_MAX)) {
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
                Number(IDC_STANDBY_EDIT, "standby time", 0, UINT32_MAX)) {
          Result(Format(L"standby time %lld", *time),
                 camera.setStandbyTime(static_cast<uint32_t>(*time)));
          ShowStandby();
        }
        break;
      case IDC_SETTING_SET: {
        const LRESULT chosen = SendMessageW(Item(IDC_SETTING), CB_GETCURSEL, 0, 0);
        if (chosen < 0) {
          Log(L"setting mode: choose one of 1..4");
          break;
        }
        const auto mode = static_cast<int32_t>(chosen + 1);
        Result(Format(L"setting mode %d", mode), camera.setSetting(mode));
        break;
      }
      default:
        for (const SensorButton &b : kSensorButtons)
          if (b.id == id) Result(std::wstring(L"sensor ") + b.name, camera.sensor(b.action));
        break;
    }
  }

  // Asks where, then writes every line there.
  void SaveLog() {
    wchar_t path[MAX_PATH] = L"lq73panel.log";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"Log files (*.log)\0*.log\0Text files (*.txt)\0*.txt\0All files\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"log";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) return;
    Log(log_.Save(path) ? std::wstring(L"saved to ") + path
                        : std::wstring(L"save: cannot write ") + path);
  }

  PanelOptions options_;
  MessageList log_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::unique_ptr<uvclq73::BoxWatcher> boxes_;
  std::optional<uvclq73::Camera> camera_;
  std::unique_ptr<uvclq73::Watcher> watcher_;
  unsigned generation_ = 0;  // of the running watcher
};

}  // namespace

HWND CreatePanel(const PanelOptions &options) {
  // Lives as long as the process: its window and its watchers refer to it.
  static Panel *panel = nullptr;
  if (panel != nullptr) return nullptr;
  panel = new Panel(options);
  return panel->Create();
}

}  // namespace lq73panel
