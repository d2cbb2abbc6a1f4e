// A bridge whose halves do not match: beside the helper, an x86\UvcLq73.dll
// that lacks one of the exports the 64-bit library forwards to (one of an
// older release, say). The helper refuses to serve it rather than call a
// missing entry later: every call that needs the helper fails with the box
// of a library it cannot load, CODE=127, and the run log says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;

namespace {

std::wstring withCode(const wchar_t *format, int code) {
  wchar_t text[256];
  swprintf(text, 256, format, code);
  return text;
}

// The 64-bit library and its helper, with the 32-bit library that lacks its
// last export and the simulated camera beside the helper.
class MismatchedHalves : public BridgeTest {
 protected:
  std::wstring libraryFolder() override {
    if (!folder.empty()) return folder;
    folder = bridgeFolder(true, false);
    const std::wstring x86 = joinPath(folder, L"x86");
    if (folder.empty() ||
        !copyFile(variantDir(L"missing-export") + L"UvcLq73.dll", joinPath(x86, L"UvcLq73.dll")) ||
        !copyFile(exeDir() + L"x86\\cam_interface.dll", joinPath(x86, L"cam_interface.dll")))
      ADD_FAILURE() << "cannot make the mismatched folder " << narrow(folder);
    return folder;
  }
  void TearDown() override {
    LibraryTest::TearDown();
    if (!folder.empty()) removeTree(folder);
  }
  // x86\UvcLq73Host32.exe beside the loaded library, as the library names it.
  std::wstring helperPath() const {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(lib.module(), path, MAX_PATH * 2);
    const std::wstring loaded(path, n);
    return loaded.substr(0, loaded.find_last_of(L'\\')) + L"\\x86\\UvcLq73Host32.exe";
  }
  std::wstring folder;
};

}  // namespace

TEST_F(MismatchedHalves, TheHelperCannotLoadTheLibraryAndEveryCallThatNeedsItSaysSo) {
  const std::wstring box = withCode(LQ73_BRIDGE_BOX_NO_LIBRARY, ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(box));
  EXPECT_TRUE(helpersOf().empty() || waitGone(helpersOf()[0], 10000)) << "the helper lives on";
  // Each call starts a helper of its own, which refuses in the same way.
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  int32_t level = 9;
  EXPECT_EQ(lib.GetLEDValue(&level), 0);
  EXPECT_EQ(level, 9);
  EXPECT_THAT(boxes.take(), ElementsAre(box, box));
  EXPECT_EQ(lib.CloseDevice(), 0) << "no camera was ever open";
  EXPECT_THAT(boxes.take(), IsEmpty());

  // Each start: the helper, its library's platform report as it loads, and
  // the helper's refusal with the error of the load.
  const std::wstring refused = L"The 32-bit helper " + helperPath() +
                               L" cannot load the 32-bit UvcLq73.dll beside it, CODE=" +
                               std::to_wstring(ERROR_PROC_NOT_FOUND);
  std::vector<Matcher<std::wstring>> expected = {Eq(L"This system is X64"),
                                                 Eq(L"Application is a 64-bit process")};
  for (int start = 0; start < 3; ++start)
    expected.insert(
        expected.end(),
        {StartsWith(L"Calls go to the 32-bit helper UvcLq73Host32.exe, process "),
         Eq(L"This system is X64"), Eq(L"Application is running on Wow64"), Eq(refused)});
  EXPECT_THAT(log().messages(), ElementsAreArray(expected));
}
