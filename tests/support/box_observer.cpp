#include "box_observer.h"

#include <chrono>

namespace uvclq73::test {
namespace {

constexpr DWORD kPollMs = 3;
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 1088;

// False when the window did not answer in time.
bool textOf(HWND hwnd, std::wstring &text) {
  wchar_t buffer[4096];
  // The box's thread answers WM_GETTEXT from its modal loop; the timeout
  // keeps a hung box from hanging the observer too.
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 1000, &got))
    return false;
  text.assign(buffer, got);
  return true;
}

std::wstring classOf(HWND hwnd) {
  wchar_t name[64];
  int n = GetClassNameW(hwnd, name, 64);
  return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

struct ButtonCount {
  int count = 0;
  int lastId = 0;
};

BOOL CALLBACK onChild(HWND child, LPARAM param) {
  auto *c = reinterpret_cast<ButtonCount *>(param);
  if (IsWindowVisible(child) && _wcsicmp(classOf(child).c_str(), L"Button") == 0) {
    ++c->count;
    c->lastId = GetDlgCtrlID(child);
  }
  return TRUE;
}

using QueryProcessFn = LONG(WINAPI *)(HANDLE, ULONG, void *, ULONG, ULONG *);

struct BasicInformation {
  LONG exitStatus;
  void *pebBaseAddress;
  ULONG_PTR affinityMask;
  LONG basePriority;
  ULONG_PTR uniqueProcessId;
  ULONG_PTR inheritedFromUniqueProcessId;
};

// Whether process pid was started by this process.
bool isChildProcess(DWORD pid) {
  static const auto query = reinterpret_cast<QueryProcessFn>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (query == nullptr) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  BasicInformation info = {};
  bool child = query(process, 0, &info, sizeof info, nullptr) == 0 &&
               info.inheritedFromUniqueProcessId == GetCurrentProcessId();
  CloseHandle(process);
  return child;
}

}  // namespace

BoxObserver::BoxObserver() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_.start([this] { run(); });
}

BoxObserver::~BoxObserver() {
  SetEvent(stop_);
  // A scan waits at most about a second for each box it reads.
  thread_.join(30000, "the BoxObserver's thread");
  CloseHandle(stop_);
}

void BoxObserver::run() {
  while (WaitForSingleObject(stop_, kPollMs) == WAIT_TIMEOUT) scan();
}

void BoxObserver::scan() {
  seenNow_.clear();
  EnumWindows(&BoxObserver::onWindow, reinterpret_cast<LPARAM>(this));
  // Forget dismissed boxes once they are gone.
  for (auto it = dismissed_.begin(); it != dismissed_.end();)
    it = seenNow_.count(*it) ? std::next(it) : dismissed_.erase(it);
  for (auto it = recorded_.begin(); it != recorded_.end();)
    it = seenNow_.count(*it) ? std::next(it) : recorded_.erase(it);
}

BOOL CALLBACK BoxObserver::onWindow(HWND hwnd, LPARAM self) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // A 64-bit test's boxes are shown by its library's 32-bit helper, a child
  // of the test process.
  if (pid == GetCurrentProcessId() ||
      (sizeof(void *) == 8 && classOf(hwnd) == L"#32770" && isChildProcess(pid)))
    reinterpret_cast<BoxObserver *>(self)->inspect(hwnd);
  return TRUE;
}

void BoxObserver::inspect(HWND hwnd) {
  // Message boxes are dialogs; anything else of the process is not ours.
  if (classOf(hwnd) != L"#32770") return;
  seenNow_.insert(hwnd);
  if (dismissed_.count(hwnd)) return;
  if (!recorded_.count(hwnd)) {
    // Shown means fully built: text, buttons and icon are in place.
    if (!IsWindowVisible(hwnd)) return;
    // A loaded machine can keep the box's thread from answering in time: the
    // box is read again at the next scan rather than recorded without text.
    if (!record(hwnd)) return;
    recorded_.insert(hwnd);
  }
  if (holding_) return;
  PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  recorded_.erase(hwnd);
  dismissed_.insert(hwnd);
}

bool BoxObserver::record(HWND hwnd) {
  Box box;
  box.threadId = GetWindowThreadProcessId(hwnd, &box.processId);
  if (!textOf(hwnd, box.caption)) return false;
  if (HWND text = GetDlgItem(hwnd, kTextId))
    if (!textOf(text, box.text)) return false;
  ButtonCount buttons;
  EnumChildWindows(hwnd, onChild, reinterpret_cast<LPARAM>(&buttons));
  box.buttons = buttons.count;
  box.okOnly = buttons.count == 1 && buttons.lastId == IDOK;
  HWND icon = GetDlgItem(hwnd, kIconId);
  // Bounded like the texts: a box whose thread does not answer is read again.
  DWORD_PTR iconHandle = 0;
  if (icon != nullptr &&
      !SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &iconHandle))
    return false;
  box.noIcon = iconHandle == 0;

  // Recorded before the OK, so a call that returns has its box recorded.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(box);
    all_.push_back(box);
  }
  changed_.notify_all();
  return true;
}

std::vector<Box> BoxObserver::takeBoxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Box> out;
  out.swap(pending_);
  return out;
}

std::vector<std::wstring> BoxObserver::take() {
  std::vector<std::wstring> texts;
  for (const Box &b : takeBoxes()) texts.push_back(b.text);
  return texts;
}

bool BoxObserver::waitFor(size_t n, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pending_.size() >= n; });
}

size_t BoxObserver::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

void BoxObserver::hold(bool on) { holding_ = on; }

std::vector<Box> BoxObserver::all() {
  std::lock_guard<std::mutex> lock(mutex_);
  return all_;
}

}  // namespace uvclq73::test
