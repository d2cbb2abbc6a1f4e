// lq73ctl where cam_interface.dll is missing or of the other architecture:
// the library's box names neither, so lq73ctl says which file it looked for
// where, and check makes that its first row. The 32-bit tool beside the
// 32-bit library; the 64-bit tool with the helper's x86 folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"
#include "ctl_runner.h"
#include "test_paths.h"

using namespace uvclq73::test::ctl;
using uvclq73::test::copyFile;
using uvclq73::test::exeDir;
using uvclq73::test::fileExists;
using uvclq73::test::joinPath;
using uvclq73::test::narrow;

namespace {

constexpr bool k64BitTool = sizeof(void *) == 8;

// A folder with lq73ctl and what it needs but cam_interface.dll, removed
// with the object.
class ToolFolder {
 public:
  ToolFolder() : dir_(uvclq73::test::makeTempDir(L"lq73ctl-interface")) {
    const std::wstring from = exeDir();
    ok_ = copyFile(joinPath(from, L"lq73ctl.exe"), joinPath(dir_, L"lq73ctl.exe")) &&
          copyFile(joinPath(from, L"UvcLq73.dll"), joinPath(dir_, L"UvcLq73.dll"));
    if (k64BitTool)
      ok_ = ok_ && CreateDirectoryW(joinPath(dir_, L"x86").c_str(), nullptr) &&
            copyFile(joinPath(from, L"x86\\UvcLq73Host32.exe"),
                     joinPath(dir_, L"x86\\UvcLq73Host32.exe")) &&
            copyFile(joinPath(from, L"x86\\UvcLq73.dll"), joinPath(dir_, L"x86\\UvcLq73.dll"));
  }
  ~ToolFolder() { uvclq73::test::removeTree(dir_); }
  ToolFolder(const ToolFolder &) = delete;
  ToolFolder &operator=(const ToolFolder &) = delete;

  bool ok() const { return ok_; }
  const std::wstring &dir() const { return dir_; }
  // Where the 32-bit library is, which looks for cam_interface.dll beside
  // itself.
  std::wstring libraryFolder() const { return k64BitTool ? joinPath(dir_, L"x86") : dir_; }

 private:
  std::wstring dir_;
  bool ok_ = false;
};

// A 64-bit DLL of the build: the 64-bit library.
std::wstring someDll64() {
  return k64BitTool ? joinPath(exeDir(), L"UvcLq73.dll")
                    : joinPath(exeDir(), L"..\\x64\\bin\\UvcLq73.dll");
}

TEST(Lq73ctlInterface, AMissingOrWrongCamInterfaceIsNamedWithItsFolder) {
  struct Case {
    const char *what;
    bool dll64;  // a 64-bit DLL named cam_interface.dll beside the 32-bit library
  };
  const Case cases[] = {{"no cam_interface.dll", false}, {"a 64-bit cam_interface.dll", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ToolFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string library = narrow(joinPath(folder.libraryFolder(), L"UvcLq73.dll"));
    const std::string interface = narrow(joinPath(folder.libraryFolder(), L"cam_interface.dll"));
    std::string said = "cam_interface.dll not found beside " + library;
    if (c.dll64) {
      if (!fileExists(someDll64())) GTEST_SKIP() << "no 64-bit build: " << narrow(someDll64());
      ASSERT_TRUE(copyFile(someDll64(), joinPath(folder.libraryFolder(), L"cam_interface.dll")));
      said = interface +
             " is not a 32-bit DLL: it is a 64-bit one (loading it gives Windows "
             "error 193)";
    }
    CtlSetup setup;
    setup.folder = folder.dir();

    CtlRun info = runCtlWith({"info"}, {}, setup);
    ASSERT_TRUE(info.finished) << describe(info);
    EXPECT_EQ(info.exitCode, 1u) << describe(info);
    EXPECT_EQ(info.boxes, std::vector<std::string>{"cannot load uvc ex dll"}) << describe(info);
    const std::vector<std::string> err = uvclq73::test::splitLines(info.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "lq73ctl: " + said), err.end()) << describe(info);

    CtlRun check = runCtlWith({"check"}, {}, setup);
    ASSERT_TRUE(check.finished) << describe(check);
    EXPECT_EQ(check.exitCode, 1u) << describe(check);
    const std::vector<std::string> lines = check.outLines();
    ASSERT_GE(lines.size(), 4u) << describe(check);
    EXPECT_EQ(lines[2], "cam_interface.dll   FAILED             -           -     0  " + said)
        << describe(check);
    EXPECT_EQ(lines[3].rfind("open                FAILED", 0), 0u) << describe(check);
  }
}

}  // namespace
