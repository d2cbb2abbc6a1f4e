/*
 * Carries out what the panel's buttons and checkboxes ask for and logs how it went. onCommand
 * works in stages: poller switches first, then the window and log commands, then the two ways of
 * opening, and last the operations that need an open camera. Numbers from the edits pass a range
 * check before they reach the camera. After the LED level, exposure or standby time is set, the
 * value is read back, so the field shows what the camera reports rather than what was typed.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <cstdint>
#include <cwchar>

#include "models.h"
#include "numbers.h"
#include "panel_ids.h"
#include "panel_layout.h"
#include "panel_text.h"
#include "panel_window.h"

namespace uvclq73::panel {

// Returns nothing when the text is no number in range, after logging why. Typing 7 as the LED
// level, with a range of 0 to 6, logs the problem and the caller sends nothing to the camera.
std::optional<long long> Panel::number(int id, const char *what, long long low, long long high) {
  const std::string text = narrow(controlText(id));
  long long value = 0;
  if (uvclq73::ctl::parseInteger(text, low, high, value)) return value;
  const std::string problem = uvclq73::ctl::numberProblem(what, text, low, high);
  logLine(std::wstring(problem.begin(), problem.end()));
  return std::nullopt;
}

void Panel::result(const std::wstring &what, bool ok) {
  logLine(what + (ok ? L": ok" : L": failed"));
}

void Panel::onCommand(int id, int code) {
  // Handled ahead of the camera check, so switches can be set while closed; the next open reads
  // them. With a camera open, the watcher is restarted with the new set.
  if (id >= IDC_SWITCH && id < IDC_SWITCH + static_cast<int>(uvclq73::kEventKinds)) {
    if (code != BN_CLICKED) return;
    const size_t kind = static_cast<size_t>(id - IDC_SWITCH);
    const bool on = SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    logLine(format(L"switch %ls: %ls", widen(uvclq73::kEventRows[kind].name).c_str(),
                   on ? L"on" : L"off"));
    if (camera_) startWatcher();
    return;
  }
  // Edits, combos and the list send their notifications as WM_COMMAND too, with other codes.
  // Escape arrives through IsDialogMessage as IDCANCEL with code 0, which equals BN_CLICKED and
  // passes.
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDCANCEL:  // Escape
    case IDC_EXIT:
      DestroyWindow(window_);
      return;
    case IDC_LOG_CLEAR:
      log_.clear();
      return;
    case IDC_LOG_COPY:
      if (!log_.copy(window_)) logLine(L"copy: the clipboard could not be had");
      return;
    case IDC_LOG_SAVE:
      saveLog();
      return;
    default:
      break;
  }
  if (id == IDC_OPEN_MODEL) {
    const LRESULT at = SendMessageW(item(IDC_MODEL), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when no model is selected; the sign is tested before the cast, which
    // would turn it into a huge index.
    if (at >= 0 && static_cast<size_t>(at) < sizeof uvclq73::kModels / sizeof uvclq73::kModels[0])
      openModel(uvclq73::kModels[at].selector);
    return;
  }
  if (id == IDC_OPEN_USB) {
    // Read as --usb and lq73ctl read it: the whole text, nothing after it.
    const std::wstring text = controlText(IDC_USB);
    uvclq73::UsbId usb;
    if (!uvclq73::ctl::parseUsbId(narrow(text), usb)) {
      logLine(L"USB identity: '" + text + L"' is not VID:PID in hex");
      return;
    }
    openUsb(usb);
    return;
  }
  // Everything below uses the camera. The check also covers a command sent straight to the window
  // while the buttons are disabled.
  if (!camera_) return;
  uvclq73::Camera &camera = *camera_;
  switch (id) {
    case IDC_CLOSE:
      // This destroys the object that the reference camera names, so nothing after it in this case
      // may use the reference.
      closeCamera(true);
      break;
    case IDC_READ:
      readAll();
      logLine(L"read again");
      break;
    case IDC_AF:
      result(L"trigger focus", camera.triggerFocus());
      break;
    case IDC_LED_SET:
      if (std::optional<long long> level = number(IDC_LED_EDIT, "LED level", 0, 6)) {
        result(format(L"LED level %lld", *level), camera.setLedLevel(static_cast<int32_t>(*level)));
        // Read back after a failure as well, since the camera then still holds some other level.
        showLed();
      }
      break;
    case IDC_EXP_SET:
      // The upper limit keeps the later cast to int32_t lossless; the standby time does the same
      // with UINT32_MAX and uint32_t.
      if (std::optional<long long> value = number(IDC_EXP_EDIT, "exposure value", 0, INT32_MAX)) {
        const bool manual = SendMessageW(item(IDC_EXP_MODE), CB_GETCURSEL, 0, 0) == 0;
        const uvclq73::ExposureMode mode =
            manual ? uvclq73::ExposureMode::Manual : uvclq73::ExposureMode::Auto;
        result(format(L"exposure %lld %ls", *value, modeName(mode)),
               camera.setExposure(static_cast<int32_t>(*value), mode));
        showExposure();
      }
      break;
    case IDC_STANDBY_SET:
      if (std::optional<long long> time = number(IDC_STANDBY_EDIT, "standby time", 0, UINT32_MAX)) {
        result(format(L"standby time %lld", *time),
               camera.setStandbyTime(static_cast<uint32_t>(*time)));
        showStandby();
      }
      break;
    case IDC_SETTING_SET: {
      const LRESULT chosen = SendMessageW(item(IDC_SETTING), CB_GETCURSEL, 0, 0);
      // Index 0 is the \"choose\" line and -1 means no selection; indexes 1 to 4 are the modes
      // themselves.
      if (chosen < 1 || chosen > 4) {
        logLine(L"setting mode: choose one of 1..4");
        break;
      }
      const auto mode = static_cast<int32_t>(chosen);
      result(format(L"setting mode %d", mode), camera.setSetting(mode));
      break;
    }
    default:
      for (const SensorButton &b : kSensorButtons)
        if (b.id == id) result(std::wstring(L"sensor ") + b.name, camera.sensor(b.action));
      break;
  }
}

void Panel::saveLog() {
  // Both the suggested name and, after the dialog, the chosen path.
  wchar_t path[MAX_PATH] = L"lq73panel.log";
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  // Pairs of label and pattern, each ended by a null. The list ends with two nulls: the written
  // one and the literal's own.
  dialog.lpstrFilter = L"Log files (*.log)\0*.log\0Text files (*.txt)\0*.txt\0All files\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"log";
  // OFN_NOCHANGEDIR keeps browsing in the dialog from moving the process's current directory,
  // which relative paths depend on.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // Cancelling returns here too and logs nothing.
  if (!GetSaveFileNameW(&dialog)) return;
  // The save runs before logLine adds its text, so the file does not contain the line that reports
  // it.
  logLine(log_.save(path) ? std::wstring(L"saved to ") + path
                          : std::wstring(L"save: cannot write ") + path);
}

}  // namespace uvclq73::panel
