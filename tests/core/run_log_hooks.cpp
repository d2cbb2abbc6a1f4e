#include "run_log_hooks.h"

namespace uvclq73::test {

RunLogHooks *RunLogHooks::current = nullptr;

namespace {

template <typename F>
F originalOf(const std::unique_ptr<ImportHook> &hook) {
  return reinterpret_cast<F>(hook->original());
}

bool refusal(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

RunLogHooks::RunLogHooks(HMODULE library) {
  current = this;
  auto hook = [library](const char *name, auto *replacement) {
    return std::make_unique<ImportHook>(library, "KERNEL32.dll", name,
                                        reinterpret_cast<void *>(replacement));
  };
  createFile_ = hook("CreateFileW", &createFileHook);
  lockFileEx_ = hook("LockFileEx", &lockFileExHook);
  writeFile_ = hook("WriteFile", &writeFileHook);
  getFileSizeEx_ = hook("GetFileSizeEx", &getFileSizeExHook);
  sleep_ = hook("Sleep", &sleepHook);
  wait_ = hook("WaitForSingleObject", &waitHook);
}

RunLogHooks::~RunLogHooks() {
  createFile_.reset();
  lockFileEx_.reset();
  writeFile_.reset();
  getFileSizeEx_.reset();
  sleep_.reset();
  wait_.reset();
  current = nullptr;
}

bool RunLogHooks::installed() const {
  return createFile_->installed() && lockFileEx_->installed() && writeFile_->installed() &&
         getFileSizeEx_->installed() && sleep_->installed() && wait_->installed();
}

void RunLogHooks::failed() {
  const DWORD error = GetLastError();
  if (!refusal(error)) return;
  if (++refusals_ == letGoAt_ && letGo_) {
    letGo_();
    letGo_ = nullptr;
  }
  SetLastError(error);
}

HANDLE WINAPI RunLogHooks::createFileHook(LPCWSTR name, DWORD access, DWORD share,
                                          LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                          DWORD flags, HANDLE model) {
  RunLogHooks &h = *current;
  HANDLE file = originalOf<decltype(&CreateFileW)>(h.createFile_)(name, access, share, security,
                                                                  disposition, flags, model);
  if (h.watched()) {
    ++h.opens_;
    if (file == INVALID_HANDLE_VALUE) h.failed();
  }
  return file;
}

BOOL WINAPI RunLogHooks::lockFileExHook(HANDLE file, DWORD flags, DWORD reserved, DWORD low,
                                        DWORD high, LPOVERLAPPED range) {
  RunLogHooks &h = *current;
  BOOL ok =
      originalOf<decltype(&LockFileEx)>(h.lockFileEx_)(file, flags, reserved, low, high, range);
  if (!ok && h.watched()) h.failed();
  return ok;
}

BOOL WINAPI RunLogHooks::writeFileHook(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                                       LPOVERLAPPED at) {
  RunLogHooks &h = *current;
  if (h.watched() && h.beforeWrite_) {
    std::function<void()> action = std::move(h.beforeWrite_);
    h.beforeWrite_ = nullptr;
    action();
  }
  BOOL ok = originalOf<decltype(&WriteFile)>(h.writeFile_)(file, bytes, count, written, at);
  if (!ok && h.watched()) h.failed();
  return ok;
}

BOOL WINAPI RunLogHooks::getFileSizeExHook(HANDLE file, PLARGE_INTEGER size) {
  RunLogHooks &h = *current;
  BOOL ok = originalOf<decltype(&GetFileSizeEx)>(h.getFileSizeEx_)(file, size);
  if (h.watched() && h.afterSize_) {
    std::function<void()> action = std::move(h.afterSize_);
    h.afterSize_ = nullptr;
    action();
  }
  return ok;
}

VOID WINAPI RunLogHooks::sleepHook(DWORD ms) {
  RunLogHooks &h = *current;
  if (h.watched()) h.pauses_.push_back(ms);
  originalOf<decltype(&Sleep)>(h.sleep_)(ms);
}

DWORD WINAPI RunLogHooks::waitHook(HANDLE object, DWORD ms) {
  RunLogHooks &h = *current;
  if (h.watched()) h.waitLimits_.push_back(ms);
  return originalOf<decltype(&WaitForSingleObject)>(h.wait_)(object, ms);
}

}  // namespace uvclq73::test
