#include <cctype>

#include "panel_ids.h"
#include "panel_layout.h"
#include "panel_text.h"
#include "panel_window.h"

namespace lq73panel {

void Panel::OpenModel(uint32_t selector) {
  CloseCamera(false);
  camera_.emplace(uvclq73::Model{selector});
  Opened(ModelName(selector));
}

void Panel::OpenUsb(uvclq73::UsbId id) {
  CloseCamera(false);
  camera_.emplace(id);
  Opened(Format(L"USB %04X:%04X", id.vendor, id.product));
}

void Panel::Opened(const std::wstring &what) {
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

void Panel::CloseCamera(bool log) {
  if (!camera_) return;
  watcher_.reset();
  const bool closed = camera_->close();
  camera_.reset();
  if (log) Log(closed ? L"close: ok" : L"close: failed");
  ShowClosed(L"closed");
}

void Panel::ShowClosed(const std::wstring &state) {
  SetText(IDC_STATE, state);
  for (const Field &f : kFields) SetText(f.id, L"-");
  EnableCameraControls(false);
}

void Panel::EnableCameraControls(bool on) {
  for (int id : kCameraControls) EnableWindow(Item(id), on);
}

void Panel::ShowLed() {
  std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
  SetText(IDC_LED, !led         ? L"unreadable"
                   : led->valid ? Format(L"%d", led->level)
                                : Format(L"%d (not valid)", led->level));
}
void Panel::ShowExposure() {
  std::optional<uvclq73::Exposure> exposure = camera_->exposure();
  SetText(IDC_EXPOSURE, exposure ? Format(L"%d", exposure->value) : L"unreadable");
  SetText(IDC_EXPOSURE_MODE, exposure ? ModeName(exposure->mode) : L"-");
}
void Panel::ShowStandby() { SetText(IDC_STANDBY, Format(L"%u", camera_->standbyTime())); }

void Panel::ReadAll() {
  std::wstring serial;
  for (char c : camera_->serial())
    serial += std::isprint(static_cast<unsigned char>(c)) ? static_cast<wchar_t>(c) : L'?';
  SetText(IDC_SERIAL, serial);
  ShowLed();
  SetText(IDC_USER_ACTIVE, Format(L"%u", camera_->userActive()));
  ShowExposure();
  ShowStandby();
}

void Panel::ShowCurrentInOperations() {
  std::optional<uvclq73::LedLevel> led = camera_->ledLevel();
  SetText(IDC_LED_EDIT, led && led->valid ? Format(L"%d", led->level) : L"");
  std::optional<uvclq73::Exposure> exposure = camera_->exposure();
  SetText(IDC_EXP_EDIT, exposure ? Format(L"%d", exposure->value) : L"");
  if (exposure && exposure->mode != uvclq73::ExposureMode::Unknown)
    SendMessageW(Item(IDC_EXP_MODE), CB_SETCURSEL,
                 exposure->mode == uvclq73::ExposureMode::Manual ? 0 : 1, 0);
  SetText(IDC_STANDBY_EDIT, Format(L"%u", camera_->standbyTime()));
}

uvclq73::Switches Panel::CheckedSwitches() const {
  uvclq73::Switches switches = uvclq73::Switches::none();
  for (size_t i = 0; i < uvclq73::kEventKinds; ++i)
    switches.on[i] =
        SendMessageW(Item(IDC_SWITCH + static_cast<int>(i)), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return switches;
}

void Panel::StartWatcher() {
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

void Panel::OnEvent(WPARAM wParam, LPARAM lParam) {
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

}  // namespace lq73panel
