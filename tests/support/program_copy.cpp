#include "program_copy.h"

#include "test_paths.h"

namespace uvclq73::test {

ChildRun runProgramCopy(const ProgramCopy &copy) {
  ChildRun failed;
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return failed;
  const std::wstring dir = makeTempDir(L"lq73copy");
  if (dir.empty()) return failed;
  const std::wstring exe = joinPath(dir, copy.name);
  bool copied = copyFile(self, exe);
  for (const auto &file : copy.beside)
    copied = copied && copyFile(file.first, joinPath(dir, file.second));
  ChildRun child = copied ? runChild(exe, L"--gtest_filter=" + copy.gtestFilter, dir) : failed;
  removeTree(dir);
  return child;
}

::testing::AssertionResult passedAll(const ChildRun &child, int tests) {
  if (!child.started) return ::testing::AssertionFailure() << "the copy did not start";
  if (child.exitCode != 0)
    return ::testing::AssertionFailure() << "exit code " << child.exitCode << ":\n" << child.output;
  // Neither skipped nor filtered away.
  const std::string passed = "[  PASSED  ] " + std::to_string(tests) + " test";
  if (child.output.find(passed) == std::string::npos ||
      child.output.find("SKIPPED") != std::string::npos)
    return ::testing::AssertionFailure() << "expected " << tests << " passed tests:\n"
                                         << child.output;
  return ::testing::AssertionSuccess();
}

}  // namespace uvclq73::test
