/*
 * Starts a child copy of the test program with a filtered command line and a cleaned environment,
 * then reads the helper's id from its output; every later wait or kill goes through the same
 * child_.
 */
#include "host_child.h"

#include <cstdlib>
#include <cwchar>

#include "test_paths.h"

namespace uvclq73::test {
namespace {

// This process's environment less the sharding variables of GoogleTest.
std::wstring environmentWithoutSharding() {
  std::wstring block;
  wchar_t *all = GetEnvironmentStringsW();
  for (const wchar_t *entry = all; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // The lengths 19 and 18 take in the equals sign, so a longer name with the same beginning is
    // kept.
    if (_wcsnicmp(entry, L"GTEST_TOTAL_SHARDS=", 19) == 0 ||
        _wcsnicmp(entry, L"GTEST_SHARD_INDEX=", 18) == 0)
      continue;
    // The extra character is the entry's own terminator, which separates it from the next.
    block.append(entry, wcslen(entry) + 1);
  }
  FreeEnvironmentStringsW(all);
  // A second null ends the whole block.
  block.push_back(L'\0');
  return block;
}

}  // namespace

HostChild::HostChild(const wchar_t *test, const std::wstring &dir, DWORD flags) {
  const std::wstring exe = exeDir() + L"bridge_tests.exe";
  const std::wstring cmd =
      L"\"" + exe + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + std::wstring(test);
  ChildOptions options;
  options.dir = dir;
  options.environment = environmentWithoutSharding();
  options.flags = flags;
  child_.start(exe, cmd, options);
}

HostChild::~HostChild() { kill(); }

DWORD HostChild::waitHelper(DWORD timeoutMs) {
  DWORD helper = 0;
  child_.waitForOutput(
      [&](const std::string &output) {
        const size_t at = output.find("helper ");
        // Without the newline the id may be cut short: "helper 12" could be the start of "helper
        // 1234".
        if (at == std::string::npos || output.find('\n', at) == std::string::npos) return false;
        helper = std::strtoul(output.c_str() + at + 7, nullptr, 10);
        return true;
      },
      timeoutMs);
  // Also 0, without the full wait, when the child printed "helper 0".
  return helper;
}

bool HostChild::kill() { return child_.kill(9, 10000); }

bool HostChild::waitExit(DWORD timeoutMs, DWORD &exitCode) {
  // On a timeout exitCode keeps the caller's value.
  if (!child_.waitForEnd(timeoutMs, {}, 10)) {
    kill();
    return false;
  }
  exitCode = child_.exitCode();
  return true;
}

}  // namespace uvclq73::test
