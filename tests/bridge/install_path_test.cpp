// The helper finds its host whatever folder it is installed in: its own
// path, quoted on its command line, may hold text that looks like its
// arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::IsEmpty;

namespace {

class InstallPath : public BridgeTest {
 protected:
  std::wstring libraryFolder() override {
    if (folder.empty()) folder = bridgeFolder(true, true, L"probe a --host 1 b");
    return folder;
  }
  void TearDown() override {
    LibraryTest::TearDown();
    // The temporary folder the named one is in.
    if (!folder.empty()) removeTree(folder.substr(0, folder.find_last_of(L'\\')));
  }
  std::wstring folder;
};

}  // namespace

TEST_F(InstallPath, AFolderNameWithTheHelpersArgumentInItStillWorks) {
  ASSERT_NE(lib.path().find(L" --host 1 "), std::wstring::npos) << "sanity";
  EXPECT_EQ(lib.OpenDevice(kUsbId), 1);
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(level, CAMSIM_DEFAULT_LED);
  EXPECT_THAT(boxes.take(), IsEmpty());
  EXPECT_EQ(helpersOf().size(), 1u);
}
