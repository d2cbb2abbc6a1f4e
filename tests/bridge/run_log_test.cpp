// The run log of a 64-bit host: one UvcLq73Run.log in the working directory
// the host had at load, with the host's platform report, then the helper's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;

namespace {

class BridgeLog : public BridgeTest {};

std::wstring helperRecord(DWORD pid) {
  return L"Calls go to the 32-bit helper UvcLq73Host32.exe, process " + std::to_wstring(pid);
}

}  // namespace

TEST_F(BridgeLog, TheHostReportsItselfAtLoadAndTheHelperItselfWhenItStarts) {
  EXPECT_THAT(log().messages(),
              ElementsAre(L"This system is X64", L"Application is a 64-bit process"));
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_THAT(log().messages(),
              ElementsAre(L"This system is X64", L"Application is a 64-bit process",
                          helperRecord(onlyHelper()), L"This system is X64",
                          L"Application is running on Wow64"));
}

TEST_F(BridgeLog, RecordsGoToTheDirectoryOfTheLoadWhereverTheHostIsNow) {
  std::wstring elsewhere = makeTempDir(L"lq73e");
  ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));
  uvclq73::sim::failNextOpens(1);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  std::vector<std::wstring> messages = log().messages();
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages.back(), L"can't get device handle, now try to reset it");
  EXPECT_FALSE(RunLog(elsewhere).exists());
  SetCurrentDirectoryW(workDir.c_str());
  removeTree(elsewhere);
}
