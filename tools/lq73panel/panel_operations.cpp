#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <cstdint>
#include <cwchar>

#include "numbers.h"
#include "panel_ids.h"
#include "panel_layout.h"
#include "panel_text.h"
#include "panel_window.h"

namespace lq73panel {

std::optional<long long> Panel::Number(int id, const char *what, long long low, long long high) {
  const std::string text = Narrow(Text(id));
  long long value = 0;
  if (lq73ctl::ParseInteger(text, low, high, value)) return value;
  const std::string problem = lq73ctl::NumberProblem(what, text, low, high);
  Log(std::wstring(problem.begin(), problem.end()));
  return std::nullopt;
}

void Panel::Result(const std::wstring &what, bool ok) { Log(what + (ok ? L": ok" : L": failed")); }

void Panel::OnCommand(int id, int code) {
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
        Result(Format(L"LED level %lld", *level), camera.setLedLevel(static_cast<int32_t>(*level)));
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
      if (std::optional<long long> time = Number(IDC_STANDBY_EDIT, "standby time", 0, UINT32_MAX)) {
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

void Panel::SaveLog() {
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

}  // namespace lq73panel
