#include "host_child.h"

#include <cstdlib>
#include <cwchar>
#include <vector>

#include "test_paths.h"

namespace lq73test {
namespace {

// This process's environment less the sharding variables of GoogleTest.
std::vector<wchar_t> environmentWithoutSharding() {
  std::vector<wchar_t> block;
  wchar_t *all = GetEnvironmentStringsW();
  for (const wchar_t *entry = all; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"GTEST_TOTAL_SHARDS=", 19) == 0 ||
        _wcsnicmp(entry, L"GTEST_SHARD_INDEX=", 18) == 0)
      continue;
    block.insert(block.end(), entry, entry + wcslen(entry) + 1);
  }
  FreeEnvironmentStringsW(all);
  block.push_back(L'\0');
  return block;
}

}  // namespace

HostChild::HostChild(const wchar_t *test, const std::wstring &dir, DWORD flags) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd_, &writeEnd, &sa, 0)) return;
  SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  const std::wstring exe = exeDir() + L"bridge_tests.exe";
  std::wstring cmd =
      L"\"" + exe + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + std::wstring(test);
  std::vector<wchar_t> environment = environmentWithoutSharding();
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                     flags | CREATE_UNICODE_ENVIRONMENT, environment.data(), dir.c_str(), &si,
                     &pi)) {
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    CloseHandle(pi.hThread);
  }
  CloseHandle(writeEnd);
}

HostChild::~HostChild() {
  if (process_ != nullptr) {
    kill();
    CloseHandle(process_);
  }
  if (readEnd_ != nullptr) CloseHandle(readEnd_);
}

bool HostChild::readAvailable() {
  DWORD available = 0;
  if (!PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr)) return false;
  while (available > 0) {
    char buf[512];
    DWORD got = 0;
    if (!ReadFile(readEnd_, buf, available < sizeof buf ? available : sizeof buf, &got, nullptr))
      return false;
    output_.append(buf, got);
    available -= got;
  }
  return true;
}

DWORD HostChild::waitHelper(DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const bool open = started() && readAvailable();
    const size_t at = output_.find("helper ");
    if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
      return std::strtoul(output_.c_str() + at + 7, nullptr, 10);
    if (!open || GetTickCount64() >= deadline) return 0;
    Sleep(10);
  }
}

bool HostChild::kill() {
  if (process_ == nullptr) return false;
  TerminateProcess(process_, 9);
  return WaitForSingleObject(process_, 10000) == WAIT_OBJECT_0;
}

bool HostChild::waitExit(DWORD timeoutMs, DWORD &exitCode) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (started() && WaitForSingleObject(process_, 10) == WAIT_TIMEOUT) {
    readAvailable();
    if (GetTickCount64() >= deadline) {
      kill();
      return false;
    }
  }
  readAvailable();  // what it wrote before it ended
  return started() && GetExitCodeProcess(process_, &exitCode) != FALSE;
}

}  // namespace lq73test
