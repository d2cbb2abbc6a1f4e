#include "soak_checks.h"

#include <windows.h>

#include <cwchar>

namespace uvclq73::bench::soak {
namespace {

// Failure texts of refused requests and failed opens: the camera may refuse
// anything at random, and nothing stops a host from asking with no camera.
const wchar_t *const kExpected[] = {
    L"Invalid device handle",
    L"three failures \uFF0Copen device failed!",
    L"NG: ResetDevice",
    L"NG: Cannot get device SN",
    L"Not a correct SN, make sure the device is specified.",
    L"NG: GetLEDValue",
    L"NG: DshowPropertyPage.m_u8UserActiveFlag",
    L"NG: GetPropEx",
    L"NG: SetAF",
    L"NG: SetLEDValue",
    L"NG: Lq73_GetExpValue",
    L"NG: Lq73_SetExpValue",
    L"NG: CloseSensor",
    L"NG: GetStandbyTime",
    L"NG: SetSensorStandbyTime",
};

// An open finds cam_interface.dll gone when the other host thread's close
// unloaded it after the open loaded it: the open's attempts then fail like
// any other.
const wchar_t *const kOpenRace[] = {
    L"cannot access: Cam_OpenDevice",
    L"NG: GetProcAddress Cam_ResetDevice",
};

// Texts with the last-error code of the refused request.
const wchar_t *const kWithCode[] = {
    L"NG: OpenSensor, CODE=",
    L"NG: StandbySensor, CODE=",
    L"NG: ResumeSensor, CODE=",
};

const wchar_t kSettingMode[] = L"cannot set SettingMode ";

bool startsWith(const std::wstring &s, const wchar_t *prefix, std::wstring &rest) {
  size_t n = wcslen(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  rest = s.substr(n);
  return true;
}

// A decimal integer filling the whole text.
bool wholeNumber(const std::wstring &s, long &value) {
  if (s.empty()) return false;
  wchar_t *end = nullptr;
  value = wcstol(s.c_str(), &end, 10);
  return end && *end == L'\0';
}

std::string narrowText(const std::wstring &w) {
  std::string out;
  for (wchar_t c : w) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

bool isInjectedLastError(long code) {
  return code == ERROR_GEN_FAILURE || code == ERROR_SEM_TIMEOUT ||
         code == ERROR_DEVICE_NOT_CONNECTED || code == ERROR_BAD_COMMAND;
}

BoxKind classifyBox(const uvclq73::test::Box &box, std::string &why) {
  if (!box.wellFormed()) {
    why = "not the library's box (caption \"" + narrowText(box.caption) + "\", " +
          std::to_string(box.buttons) + " button(s), icon " + (box.noIcon ? "none" : "shown") + ")";
    return BoxKind::Fault;
  }
  for (const wchar_t *t : kExpected)
    if (box.text == t) return BoxKind::Expected;
  for (const wchar_t *t : kOpenRace)
    if (box.text == t) return BoxKind::OpenRace;
  std::wstring rest;
  long value = 0;
  for (const wchar_t *t : kWithCode) {
    if (!startsWith(box.text, t, rest)) continue;
    if (wholeNumber(rest, value) && isInjectedLastError(value)) return BoxKind::Expected;
    why = "last-error code is not the refusal's";
    return BoxKind::Fault;
  }
  // The soak asks for modes -1..9.
  if (startsWith(box.text, kSettingMode, rest) && wholeNumber(rest, value) && value >= -1 &&
      value <= 9)
    return BoxKind::Expected;
  why = "text the library must not show here";
  return BoxKind::Fault;
}

LogCheck checkRunLog(const std::wstring &dir) {
  LogCheck check;
  uvclq73::test::RunLog log(dir);
  std::vector<uvclq73::test::LogRecord> records;
  if (!log.exists()) {
    check.error = "no run log";
    return check;
  }
  if (!log.parse(records, check.error)) return check;
  check.records = records.size();
  for (const uvclq73::test::LogRecord &r : records) {
    const std::wstring &m = r.message;
    if (m == L"This system is X86" || m == L"This system is X64")
      ++check.platformReports;
    else if (m == L"can't get device handle, now try to reset it")
      ++check.retryNotes;
    // The 64-bit library's report of its process, the note of each helper
    // it starts and of each start that failed (a helper killed while it
    // started).
    else if (m != L"Application is running on Wow64" &&
             m != L"Not Found Wow64, this application must be running on Wow64 if X64!!" &&
             m != L"Application is a 64-bit process" &&
             m.compare(0, 52, L"Calls go to the 32-bit helper UvcLq73Host32.exe, pro") != 0 &&
             m.compare(0, 31, L"Cannot start the 32-bit helper ") != 0)
      check.unknown.push_back(m);
  }
  check.ok = check.unknown.empty();
  if (!check.ok) check.error = "records the library never writes";
  return check;
}

}  // namespace uvclq73::bench::soak
