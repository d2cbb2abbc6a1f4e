#include "boxes.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

#include "UvcLq73.hpp"
#include "output.h"

namespace uvclq73::ctl {
namespace {

std::mutex gBoxMutex;
// The latest boxes (a watch of a failing camera raises one every poll), and
// how many were dropped before them.
constexpr size_t kBoxesKept = 1000;
std::deque<std::string> gBoxes;
size_t gBoxesDropped = 0;
std::unique_ptr<uvclq73::BoxWatcher> gWatcher;

std::string utf8(const std::wstring &text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

bool haveDisplay() {
  // A window station that is not visible (a service's) shows no box.
  USEROBJECTFLAGS flags = {};
  if (GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                nullptr) &&
      (flags.dwFlags & WSF_VISIBLE) == 0)
    return false;
  // Under Wine a box needs an X or Wayland display; the Unix environment is
  // passed on to the Windows one.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr)
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0 ||
           GetEnvironmentVariableW(L"WAYLAND_DISPLAY", nullptr, 0) > 0;
  return true;
}

}  // namespace

bool someoneCanAnswerBoxes() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && haveDisplay();
}

void watchBoxes(BoxPolicy policy) {
  const bool show =
      policy == BoxPolicy::Show || (policy == BoxPolicy::Auto && someoneCanAnswerBoxes());
  gWatcher = std::make_unique<uvclq73::BoxWatcher>(
      [](const uvclq73::Box &box) {
        std::string text = utf8(box.text);
        std::lock_guard<std::mutex> lock(gBoxMutex);
        gBoxes.push_back(text);
        if (gBoxes.size() > kBoxesKept) {
          gBoxes.pop_front();
          ++gBoxesDropped;
        }
        errorLine("box: %s", text.c_str());
      },
      show ? uvclq73::BoxWatcher::Mode::Show : uvclq73::BoxWatcher::Mode::Dismiss);
  if (!gWatcher->attached()) errorLine("cannot watch the library's error boxes");
}

std::string lastBox() {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  return gBoxes.empty() ? std::string() : gBoxes.back();
}

size_t boxCount() {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  return gBoxesDropped + gBoxes.size();
}

std::vector<std::string> boxesSince(size_t from) {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  const size_t skip = from > gBoxesDropped ? from - gBoxesDropped : 0;
  if (skip >= gBoxes.size()) return {};
  return std::vector<std::string>(gBoxes.begin() + static_cast<long>(skip), gBoxes.end());
}

}  // namespace uvclq73::ctl
