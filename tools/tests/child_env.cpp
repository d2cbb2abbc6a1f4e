/*
 * Helps tests run a program in a child process against a simulated camera. It builds the child's
 * command-line arguments and environment, fills camera state in named shared memory, and finds and
 * answers the message boxes the child shows. A test would give each child its own instance name,
 * so that runs side by side do not share a camera.
 */
#include "child_env.h"

#include <cstring>

namespace uvclq73::test::ctl {

std::wstring widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

std::wstring quote(const std::string &arg) {
  std::wstring w = widen(arg);
  // Plain arguments pass unchanged. An empty one becomes a pair of quotes, as it would otherwise
  // vanish from the command line, and a \"b\" becomes \"a \\"b\\"\".
  if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) return w;
  std::wstring q = L"\"";
  for (wchar_t c : w) {
    if (c == L'"') q += L'\\';
    q += c;
  }
  return q + L"\"";
}

std::wstring environmentBlock(const std::vector<std::string> &extra) {
  std::wstring block;
  wchar_t *env = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings ended by an empty one, so each step skips a
  // string and its null. Inherited CAMSIM_ variables are left out in any letter case, which leaves
  // the child with just those given in extra.
  for (const wchar_t *p = env; *p; p += wcslen(p) + 1)
    if (_wcsnicmp(p, L"CAMSIM_", 7) != 0) block += std::wstring(p) + L'\0';
  FreeEnvironmentStringsW(env);
  for (const std::string &e : extra) block += widen(e) + L'\0';
  return block + L'\0';
}

std::string uniqueInstance(const char *tag) {
  static volatile LONG counter;
  // The process ID separates test processes running at once, the counter separates calls within
  // one, even from several threads.
  return std::string(tag) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(InterlockedIncrement(&counter));
}

void distinctCamera(CamSimState &s) {
  memcpy(s.deviceId + 16, "ABCDEFGHIJKLMNOP", 16);
  s.propertyPage[16] = 5;
  s.propertyPage[18] = 7;
  s.exposureValue = 777;
  s.exposureMode = 0;  // the camera's auto
  s.standbyTime = 45;
}

void setZoomAndFocus(CamSimState &s, uint16_t zoom, uint16_t focus) {
  const uint16_t values[2] = {zoom, focus};
  for (int i = 0; i < 2; ++i) {
    // Low byte first, zoom at 8 and 9, focus at 10 and 11: a zoom of 0x0123 stores 0x23, then
    // 0x01.
    s.propertyPage[8 + 2 * i] = static_cast<uint8_t>(values[i]);
    s.propertyPage[9 + 2 * i] = static_cast<uint8_t>(values[i] >> 8);
  }
}

namespace {

struct Find {
  DWORD pid;
  const wchar_t *cls;
  std::vector<HWND> found;
};

BOOL CALLBACK onWindow(HWND hwnd, LPARAM param) {
  auto *find = reinterpret_cast<Find *>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (pid == find->pid && wcscmp(cls, find->cls) == 0 && IsWindowVisible(hwnd))
    find->found.push_back(hwnd);
  // TRUE continues the enumeration, so every matching window is collected, not just the first.
  return TRUE;
}

}  // namespace

std::vector<HWND> windowsOf(DWORD pid, const wchar_t *cls) {
  Find find{pid, cls, {}};
  EnumWindows(onWindow, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Meant to be called repeatedly with the same set. Each box's text is recorded once, but OK is
// posted at every scan while the box is still visible, in case an earlier one had no effect.
void answerBoxes(DWORD pid, std::set<HWND> &answered, std::vector<std::wstring> &texts) {
  for (HWND box : windowsOf(pid, L"#32770")) {
    if (!answered.count(box)) {
      // The box's thread answers from its modal loop; one that does not
      // answer in time is read again at the next scan.
      wchar_t text[1100] = {};
      DWORD_PTR got = 0;
      HWND textControl = GetDlgItem(box, 0xFFFF);
      if (textControl != nullptr &&
          !SendMessageTimeoutW(textControl, WM_GETTEXT, 1100, reinterpret_cast<LPARAM>(text),
                               SMTO_ABORTIFHUNG, 1000, &got))
        continue;
      answered.insert(box);
      texts.push_back(text);
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

InstanceCamera::InstanceCamera(const std::string &instance) {
  const std::wstring name = L"Local\\camsim-i-" + widen(instance);
  // Backed by the paging file, not a file on disk. If the name already exists, the same memory is
  // opened, which is how two processes come to share one state.
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(CamSimState), name.c_str());
  if (mapping_ != nullptr)
    state_ = static_cast<CamSimState *>(
        MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CamSimState)));
}

InstanceCamera::~InstanceCamera() {
  if (state_ != nullptr) UnmapViewOfFile(state_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

void InstanceCamera::prepare(const Script &script) {
  if (state_ == nullptr) return;
  camsimReset(state_);
  if (script) script(*state_);
  // Stored last and with release order: a process that loads the magic with acquire order and
  // finds it set also sees the reset and the script's changes.
  __atomic_store_n(&state_->magic, CAMSIM_MAGIC, __ATOMIC_RELEASE);
}

}  // namespace uvclq73::test::ctl
