// A cam_interface.dll in the working directory is never loaded: the library
// looks beside itself and in the safe search folders only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "test_paths.h"

using namespace lq73test;
using ::testing::ElementsAre;

namespace {

// Runs exe with cwd as its working directory; returns its stdout lines.
std::vector<std::string> runHost(const std::wstring &exe, const std::wstring &cwd, DWORD &exitCode) {
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  std::vector<std::string> lines;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return lines;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = L"\"" + exe + L"\"";
  BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                cwd.c_str(), &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    exitCode = 0xFFFFFFFF;
    return lines;
  }
  std::string out;
  char buf[512];
  DWORD got = 0;
  while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(readEnd);
  // The host's box is dismissed by its own observer; 20 s is far beyond that.
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

TEST(Planted, InterfaceInTheWorkingDirectoryIsNeverLoaded) {
  const std::wstring app = exeDir() + L"..\\planted\\app\\";
  ASSERT_TRUE(fileExists(app + L"planted_host.exe"));
  ASSERT_TRUE(fileExists(app + L"UvcLq73.dll"));
  ASSERT_FALSE(fileExists(app + L"cam_interface.dll")) << "the app folder must not have one";
  const std::wstring cwd = makeTempDir(L"lq73planted");
  ASSERT_TRUE(copyFile(exeDir() + L"cam_interface.dll", joinPath(cwd, L"cam_interface.dll")));

  DWORD exitCode = 0;
  std::vector<std::string> lines = runHost(app + L"planted_host.exe", cwd, exitCode);
  removeTree(cwd);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_THAT(lines, ElementsAre("result=0", "box=cannot load uvc ex dll", "attaches=0", "loaded=0"));
}
