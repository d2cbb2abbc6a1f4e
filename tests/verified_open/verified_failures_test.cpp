// What a model-verified open leaves behind when the camera is the wrong
// model, its record cannot be read, or it cannot be opened at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "library_test.h"
#include "test_paths.h"

using namespace lq73test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::wstring kWrongModel = L"Not a correct SN, make sure the device is specified.";
const std::wstring kNoSerial = L"NG: Cannot get device SN";
const std::wstring kRetry = L"can't get device handle, now try to reset it";
const std::wstring kThreeFailures = L"three failures \uFF0Copen device failed!";
constexpr uint32_t kDeviceId = 0x1002;
constexpr uint32_t kPropertyPage = 0x1005;
// Selector 0x3322 opens product 0xA002; the default camera is of model
// LQ73_CODE_4, which 0x3322 expects and 0xA998 does not.
constexpr uint32_t kMatching = 0x3322;
constexpr uint32_t kOtherModel = 0xA998;

constexpr wchar_t kNoOpen[] = L"no-open";
constexpr wchar_t kNoIoctl[] = L"no-ioctl";
constexpr wchar_t kNoClose[] = L"no-close";

}  // namespace

class WrongModel : public LibraryTest {};

TEST_F(WrongModel, ClosesTheCameraAndUnloadsTheInterface) {
  EXPECT_EQ(lib.OpenVorixDevice(kOtherModel), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kWrongModel));
  std::vector<camsim::Call> opens = camsim::calls(CAMSIM_CALL_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  std::vector<camsim::Call> closes = camsim::calls(CAMSIM_CALL_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, opens[0].result);
  EXPECT_FALSE(camsim::interfaceLoaded());
  // Closed in the library's state as well.
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

using NoCloseWrongModel = VariantTest<kNoClose>;

TEST_F(NoCloseWrongModel, ReportsTheCloseThenTheModelAndStaysOpen) {
  EXPECT_EQ(lib.OpenVorixDevice(kOtherModel), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot Access: Cam_CloseDevice", kWrongModel));
  EXPECT_TRUE(camsim::interfaceLoaded());
  const int32_t handle = camsim::calls(CAMSIM_CALL_OPEN).at(0).result;
  // The wrong camera is still the library's camera.
  int32_t level = -1;
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  std::vector<camsim::Call> pages = camsim::ioctls(kPropertyPage);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].handle, handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

class UnreadableRecord : public LibraryTest {};

TEST_F(UnreadableRecord, ReportsAndLeavesTheCameraOpen) {
  camsim::refuse(kDeviceId, ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoSerial));
  EXPECT_EQ(camsim::ioctls(kDeviceId).size(), 1u);
  EXPECT_THAT(camsim::calls(CAMSIM_CALL_CLOSE), IsEmpty());
  EXPECT_TRUE(camsim::interfaceLoaded());
  const int32_t handle = camsim::calls(CAMSIM_CALL_OPEN).at(0).result;
  EXPECT_EQ(lib.CloseDevice(), 1);
  std::vector<camsim::Call> closes = camsim::calls(CAMSIM_CALL_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, handle);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

using NoIoctlRecord = VariantTest<kNoIoctl>;

TEST_F(NoIoctlRecord, ReportsLikeARefusalAndLeavesTheCameraOpen) {
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kNoSerial));
  EXPECT_EQ(camsim::calls(CAMSIM_CALL_OPEN).size(), 1u);
  EXPECT_EQ(lib.CloseDevice(), 1);
  EXPECT_EQ(camsim::calls(CAMSIM_CALL_CLOSE).size(), 1u);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// ---- The camera does not open: as for the open by USB identity ----------

using NoOpenVerified = VariantTest<kNoOpen>;

TEST_F(NoOpenVerified, NamesTheMissingEntryPoint) {
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot access: Cam_OpenDevice"));
  EXPECT_THAT(camsim::calls(), IsEmpty());
}

class OpenFails : public LibraryTest {};

TEST_F(OpenFails, ThreeAttemptsEachFollowedByAReset) {
  camsim::failNextOpens(3);
  const size_t recordsBefore = log().messages().size();
  // 0x8003 opens product 0x3008.
  EXPECT_EQ(lib.OpenVorixDevice(0x8003), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kThreeFailures));

  std::vector<camsim::Call> calls = camsim::calls();
  ASSERT_EQ(calls.size(), 6u);
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].entry, i % 2 ? CAMSIM_CALL_RESET : CAMSIM_CALL_OPEN);
    EXPECT_EQ(calls[i].arg0, 0x04F2u);
    EXPECT_EQ(calls[i].arg1, 0x3008u);
  }
  std::vector<std::wstring> records = log().messages();
  ASSERT_GE(records.size(), recordsBefore);
  EXPECT_THAT(std::vector<std::wstring>(records.begin() + recordsBefore, records.end()),
              ElementsAre(kRetry, kRetry, kRetry));
  EXPECT_TRUE(camsim::interfaceLoaded());
  EXPECT_EQ(lib.CloseDevice(), 0);
}

// With no cam_interface.dll anywhere the library looks. This program's own
// folder holds one, and the library's search takes the program's folder, so
// the test runs in a copy of this program placed alone with UvcLq73.dll.
class NoInterface : public LibraryTest {};

TEST_F(NoInterface, ReportsTheLoadFailure) {
  if (fileExists(exeDir() + L"cam_interface.dll"))
    GTEST_SKIP() << "runs in the copy made by NoInterfaceCopy";
  EXPECT_EQ(lib.OpenVorixDevice(kMatching), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"cannot load uvc ex dll"));
  EXPECT_FALSE(camsim::interfaceLoaded());
  EXPECT_THAT(camsim::calls(), IsEmpty());
}

namespace {

// Runs exe with args in dir; its exit code and everything it printed.
bool runChild(const std::wstring &exe, const std::wstring &args, const std::wstring &dir,
              DWORD &exitCode, std::string &output) {
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                dir.c_str(), &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return false;
  }
  char buf[512];
  DWORD got = 0;
  while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0) output.append(buf, got);
  CloseHandle(readEnd);
  // A stuck box in the child must not hold this test.
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

TEST(NoInterfaceCopy, RunsReportsTheLoadFailureAlone) {
  if (!fileExists(exeDir() + L"cam_interface.dll")) GTEST_SKIP() << "this is the copy";
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  ASSERT_GT(n, 0u);
  const std::wstring dir = makeTempDir(L"lq73noif");
  ASSERT_FALSE(dir.empty());
  const std::wstring exe = joinPath(dir, L"verified_open_tests.exe");
  ASSERT_TRUE(copyFile(self, exe));
  ASSERT_TRUE(copyFile(exeDir() + L"UvcLq73.dll", joinPath(dir, L"UvcLq73.dll")));

  DWORD exitCode = 0xFFFFFFFF;
  std::string output;
  const bool ran = runChild(exe, L"--gtest_filter=NoInterface.ReportsTheLoadFailure", dir,
                            exitCode, output);
  removeTree(dir);
  ASSERT_TRUE(ran);
  EXPECT_EQ(exitCode, 0u) << output;
  // Neither skipped nor filtered away.
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}
