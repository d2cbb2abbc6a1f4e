// A cam_interface.dll in the working directory is never loaded: the library
// looks beside itself and in the safe search folders only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "test_paths.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;

TEST(Planted, InterfaceInTheWorkingDirectoryIsNeverLoaded) {
  const std::wstring app = exeDir() + L"..\\planted\\app\\";
  ASSERT_TRUE(fileExists(app + L"planted_host.exe"));
  ASSERT_TRUE(fileExists(app + L"UvcLq73.dll"));
  ASSERT_FALSE(fileExists(app + L"cam_interface.dll")) << "the app folder must not have one";
  const std::wstring cwd = makeTempDir(L"lq73planted");
  ASSERT_TRUE(copyFile(exeDir() + L"cam_interface.dll", joinPath(cwd, L"cam_interface.dll")));

  // The host's box is dismissed by its own observer; 20 s is far beyond that.
  const ChildRun host = runChild(app + L"planted_host.exe", L"", cwd, 20000);
  removeTree(cwd);
  ASSERT_TRUE(host.started);
  EXPECT_EQ(host.exitCode, 0u);
  EXPECT_THAT(host.lines(),
              ElementsAre("result=0", "box=cannot load uvc ex dll", "attaches=0", "loaded=0"));
}
