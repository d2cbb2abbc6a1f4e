/*
 * Opens and closes the camera, shows what it reports and turns the poller's callbacks into window
 * messages. Both ways of opening end in opened(), which either reports the failure or enables the
 * controls, reads the values and starts a watcher for the checked switches. The watcher's callback
 * touches no panel state: it posts a packed message, and onEvent unpacks it on the window's
 * thread. A generation number in that message separates the running watcher from earlier ones.
 * camera_ holds a value while a camera is open, and the other methods test it for that.
 */
#include <cctype>

#include "interface_diagnosis.h"
#include "panel_ids.h"
#include "panel_layout.h"
#include "panel_text.h"
#include "panel_window.h"

namespace uvclq73::panel {

void Panel::openModel(uint32_t selector) {
  // The old camera and its watcher go first, so two cameras are never held at once.
  closeCamera(false);
  camera_.emplace(uvclq73::Model{selector});
  opened(modelName(selector));
}

void Panel::openUsb(uvclq73::UsbId id) {
  closeCamera(false);
  camera_.emplace(id);
  opened(format(L"USB %04X:%04X", id.vendor, id.product));
}

void Panel::opened(const std::wstring &what) {
  // emplace leaves an object in camera_ even when the open failed. Resetting it keeps the rule
  // that a camera_ with a value is an open camera.
  if (!*camera_) {
    camera_.reset();
    logLine(L"open " + what + L": failed");
    // The library's box does not say which file it could not load.
    const ctl::InterfaceDiagnosis diagnosis = ctl::diagnoseInterface(false);
    if (!diagnosis.ok) logLine(diagnosis.wideText());
    showClosed(L"closed (the open of " + what + L" failed)");
    return;
  }
  logLine(L"open " + what + L": ok");
  setText(IDC_STATE, L"open: " + what);
  enableCameraControls(true);
  readAll();
  showCurrentInOperations();
  startWatcher();
}

void Panel::closeCamera(bool log) {
  if (!camera_) return;
  // The watcher was started on this camera, so it must end before the camera is closed and
  // destroyed.
  watcher_.reset();
  const bool closed = camera_->close();
  camera_.reset();
  if (log) logLine(closed ? L"close: ok" : L"close: failed");
  showClosed(L"closed");
}

void Panel::showClosed(const std::wstring &state) {
  setText(IDC_STATE, state);
  for (const Field &f : kFields) setText(f.id, L"-");
  enableCameraControls(false);
}

void Panel::enableCameraControls(bool on) {
  for (int id : kCameraControls) EnableWindow(item(id), on);
}

void Panel::showLed() {
  std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
  // Three outcomes: no reading, a valid level, or a number the camera layer marks as not valid,
  // which is shown with that remark instead of being hidden.
  setText(IDC_LED, !led         ? L"unreadable"
                   : led->valid ? format(L"%d", led->level)
                                : format(L"%d (not valid)", led->level));
}
void Panel::showExposure() {
  std::optional<uvclq73::Exposure> exposure = camera_->exposure();
  setText(IDC_EXPOSURE, exposure ? format(L"%d", exposure->value) : L"unreadable");
  setText(IDC_EXPOSURE_MODE, exposure ? modeName(exposure->mode) : L"-");
}
void Panel::showStandby() { setText(IDC_STANDBY, format(L"%u", camera_->standbyTime())); }

void Panel::readAll() {
  std::wstring serial;
  // isprint is undefined for negative values, hence the cast to unsigned char; a byte that cannot
  // be printed shows as '?'.
  for (char c : camera_->serial())
    serial += std::isprint(static_cast<unsigned char>(c)) ? static_cast<wchar_t>(c) : L'?';
  setText(IDC_SERIAL, serial);
  showLed();
  setText(IDC_USER_ACTIVE, format(L"%u", camera_->userActive()));
  showExposure();
  showStandby();
}

void Panel::showCurrentInOperations() {
  std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
  setText(IDC_LED_EDIT, led && led->valid ? format(L"%d", led->level) : L"");
  std::optional<uvclq73::Exposure> exposure = camera_->exposure();
  setText(IDC_EXP_EDIT, exposure ? format(L"%d", exposure->value) : L"");
  // The combo's index 0 is manual and 1 is auto, the order buildControls adds them in. An unknown
  // or unreadable mode leaves the selection as it was.
  if (exposure && exposure->mode != uvclq73::ExposureMode::Unknown)
    SendMessageW(item(IDC_EXP_MODE), CB_SETCURSEL,
                 exposure->mode == uvclq73::ExposureMode::Manual ? 0 : 1, 0);
  setText(IDC_STANDBY_EDIT, format(L"%u", camera_->standbyTime()));
}

uvclq73::Switches Panel::checkedSwitches() const {
  uvclq73::Switches switches = uvclq73::Switches::none();
  // The index serves both as position in the switch set and as offset from IDC_SWITCH, so checkbox
  // IDs must stay consecutive.
  for (size_t i = 0; i < uvclq73::kEventKinds; ++i)
    switches.on[i] =
        SendMessageW(item(IDC_SWITCH + static_cast<int>(i)), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return switches;
}

void Panel::startWatcher() {
  // Done even when nothing new starts, so unchecking the last switch stops the poller.
  watcher_.reset();
  const uvclq73::Switches switches = checkedSwitches();
  if (!camera_ || !switches.any()) return;
  HWND window = window_;
  // The low 16 bits of the counter go above kind and flags: generation 3, flags 0x02 and kind 1
  // give 0x00030201. The window and this value are captured by copy, so the callback never reads
  // the panel's members from its own thread.
  const WPARAM generation = (++generation_ & 0xFFFFu) << 16;
  watcher_ = std::make_unique<uvclq73::Watcher>(
      *camera_, switches, [window, generation](const uvclq73::Event &e) {
        PostMessageW(window, kEventMessage,
                     static_cast<WPARAM>(e.kind) | static_cast<WPARAM>(e.flags) << 8 | generation,
                     static_cast<LPARAM>(e.value));
      });
  if (!watcher_->started()) logLine(L"the poller did not start");
}

void Panel::onEvent(WPARAM wParam, LPARAM lParam) {
  // Drops messages that were still queued when their watcher ended, so a closed camera's values do
  // not overwrite the \"-\" in the fields.
  if (!watcher_ || (wParam >> 16) != (generation_ & 0xFFFF)) return;
  const auto kind = static_cast<uvclq73::EventKind>(wParam & 0xFF);
  // The cast to eight bits cuts off the generation that sits above the flags.
  const unsigned flags = static_cast<uint8_t>(wParam >> 8);
  const auto value = static_cast<int32_t>(lParam);
  const std::wstring name = widen(uvclq73::nameOf(kind));
  switch (kind) {
    case uvclq73::EventKind::Zoom:
      setText(IDC_ZOOM, format(L"%d", value));
      break;
    case uvclq73::EventKind::Focus:
      setText(IDC_FOCUS, format(L"%d", value));
      break;
    case uvclq73::EventKind::Led:
      setText(IDC_LED,
              value >= 0 && value <= 6 ? format(L"%d", value) : format(L"%d (not valid)", value));
      break;
    // The two event kinds log their flags and return; the plain kinds above share the shorter log
    // line at the end.
    case uvclq73::EventKind::FocusEvent:
      setText(IDC_FOCUS, format(L"%d", value));
      logLine(format(L"%ls focus=%d flags=0x%02X", name.c_str(), value, flags));
      return;
    case uvclq73::EventKind::ExposureEvent:
      // The camera's exposure changed, perhaps by another program: the mode
      // is not in the message, so both are read again.
      setText(IDC_EXPOSURE, format(L"%d", value));
      if (camera_) showExposure();
      logLine(format(L"%ls exposure=%d flags=0x%02X", name.c_str(), value, flags));
      return;
  }
  logLine(format(L"%ls %d", name.c_str(), value));
}

}  // namespace uvclq73::panel
