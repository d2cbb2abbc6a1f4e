// Faults of the bridge itself: a helper that ends under a call or between
// calls, a helper or 32-bit library that is missing. Each gets its box and a
// failure result, the host lives on, and the next call starts a new helper.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <thread>

#include "expected.h"
#include "helper_processes.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::wstring kEnded = LQ73_BRIDGE_BOX_HELPER_ENDED;

// Fills one error number into a box text that serves as a printf format. The finished text,
// terminator included, has to fit the 256 characters here.
std::wstring withCode(const wchar_t *format, int code) {
  wchar_t text[256];
  swprintf(text, 256, format, code);
  return text;
}

// x86\UvcLq73Host32.exe beside the loaded library, as the library names it.
std::wstring helperBeside(HMODULE library) {
  wchar_t path[MAX_PATH * 2];
  // The returned length leaves out the terminator, so path and n together give exactly the name.
  DWORD n = GetModuleFileNameW(library, path, MAX_PATH * 2);
  std::wstring folder(path, n);
  // Cut at the last backslash: a library at C:\t\UvcLq73.dll gives C:\t\x86\UvcLq73Host32.exe.
  return folder.substr(0, folder.find_last_of(L'\\')) + L"\\x86\\UvcLq73Host32.exe";
}

class HelperEnds : public BridgeTest {};

}  // namespace

TEST_F(HelperEnds, InTheMiddleOfACallTheCallFailsAndTheCameraCountsAsClosed) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);
  uvclq73::sim::setDelay(60000);  // the next request stays in the camera
  // Both start values differ from what a working call would leave: got has to turn from -1 to 0,
  // while level has to stay -7.
  int32_t level = -7, got = -1;
  // The call blocks for as long as the camera holds it, so it runs on a thread of its own while
  // this one kills the helper.
  std::thread call([&] { got = lib.GetLEDValue(&level); });
  // Only once the request is inside the camera does the kill hit the middle of a call; any
  // earlier, this could turn into the case between calls.
  ASSERT_TRUE(uvclq73::sim::waitInside(20000));
  ASSERT_TRUE(killHelper(helper));
  // got and level belong to the other thread until it is joined, so they are read only after this.
  call.join();
  EXPECT_EQ(got, 0);
  EXPECT_EQ(level, -7) << "nothing written by a call that failed";
  EXPECT_THAT(boxes.take(), ElementsAre(kEnded));
  uvclq73::sim::setDelay(0);

  EXPECT_EQ(lib.GetLEDValue(&level), 0) << "no camera open: silently 0";
  EXPECT_THAT(boxes.take(), IsEmpty());
  // The silent 0 above came from a new helper: onlyHelper gives 0 unless exactly one is running,
  // and the id must differ from the killed one's.
  const DWORD second = onlyHelper();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, helper);
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(lib.GetLEDValue(&level), 1);
  EXPECT_EQ(level, CAMSIM_DEFAULT_LED);
}

// Nothing tells the host of the end while it makes no call, so the next call pays for it with a
// failure and a box.
TEST_F(HelperEnds, BetweenCallsTheNextCallFailsAndTheOneAfterStartsANewHelper) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_TRUE(killHelper(helper));

  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kEnded));
  // The call that finds its helper gone does not start another in its place; that is left to the
  // call after it.
  EXPECT_THAT(helpersOf(), IsEmpty());
  // TrigSingleAF shows a box when no camera is open, where GetLEDValue stays silent, so the two
  // causes of a 0 can be told apart here.
  EXPECT_EQ(lib.TrigSingleAF(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(L"Invalid device handle")) << "the camera is closed";
  EXPECT_EQ(lib.OpenDevice(kUsbId), 1);
  EXPECT_EQ(lib.TrigSingleAF(), 1);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(HelperEnds, ANewHelperGetsTheSwitchesTheHostSet) {
  // Only the LED switch on: a poller of the new helper reports nothing else.
  EXPECT_EQ(lib.SetDetectMsg(0, 1, 0, 0, 0), 1);
  // The switches were set before any helper ran, and the first helper is killed below, so the
  // second can only have them from the host's side.
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  ASSERT_TRUE(killHelper(onlyHelper()));
  // This call takes the failure of the killed helper, which leaves the OpenDevice below to start a
  // new one.
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(kEnded));

  // The 5 is the level the LED message has to carry as its wParam below.
  uvclq73::sim::setPage({0x1234, 0x5678, 5, 1, 0});
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  MessageWindow window;
  ASSERT_EQ(lib.StartThreadToDetectPropChange(window.hwnd()), 1);
  ASSERT_TRUE(window.waitForCount(1));
  EXPECT_EQ(lib.SetDetectMsg(0, 0, 0, 0, 0), 1);
  // More than one message may have come in by now, so just the first is compared.
  std::vector<Msg> got = window.messages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_CAM_LED_CHANGED));
  EXPECT_EQ(got[0].wParam, 5u);
}

TEST_F(HelperEnds, UnloadingTheLibraryEndsItsHelper) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);
  ASSERT_TRUE(lib.unload());
  EXPECT_TRUE(waitGone(helper, 0)) << "gone by the time FreeLibrary returned";
}

TEST_F(HelperEnds, NoneStartsForCallsThatNeedNoCamera) {
  EXPECT_EQ(lib.SetDetectMsg(1, 1, 1, 1, 1), 1);
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(helpersOf(), IsEmpty());
  EXPECT_THAT(boxes.take(), IsEmpty());
}

// ---- Missing files ---------------------------------------------------------

namespace {

// Runs the tests on a copy of the library in a temporary folder that lacks some of its files; the
// derived classes choose which.
class MissingFiles : public BridgeTest {
 protected:
  virtual bool withLibrary() const = 0;
  std::wstring libraryFolder() override {
    // The folder is made on the first request and kept, so later requests get the same one and
    // TearDown has one to remove.
    if (folder.empty()) folder = bridgeFolder(true, withLibrary());
    return folder;
  }
  void TearDown() override {
    // The base goes first, since Windows does not delete a DLL that is still loaded.
    LibraryTest::TearDown();
    if (!folder.empty()) removeTree(folder);
  }
  std::wstring folder;
};

class NoHelper : public MissingFiles {
 protected:
  // Needed only to make the class concrete: the libraryFolder below does not ask it.
  bool withLibrary() const override { return false; }
  std::wstring libraryFolder() override {
    // The 64-bit library alone, without its x86 folder.
    if (folder.empty()) folder = bridgeFolder(false, false);
    return folder;
  }
};

// The x86 folder holds the helper program alone, so the helper starts and then fails to load its
// library.
class NoLibrary : public MissingFiles {
 protected:
  bool withLibrary() const override { return false; }
};

}  // namespace

TEST_F(NoHelper, EveryCallThatNeedsItFailsWithItsBox) {
  const std::wstring box = LQ73_BRIDGE_BOX_NO_HELPER;
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  // Failure is 'F' here and 0 for the other calls.
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  int32_t level = 9;
  EXPECT_EQ(lib.GetLEDValue(&level), 0);
  EXPECT_EQ(level, 9);
  EXPECT_EQ(lib.GetSensorStandbyTime(), 0u);
  // One box for each of the four calls: the missing helper is reported every time, not just the
  // first.
  EXPECT_THAT(boxes.take(), ElementsAre(box, box, box, box));
  // These need no helper and answer as with no camera.
  EXPECT_EQ(lib.SetDetectMsg(1, 1, 1, 1, 1), 1);
  EXPECT_EQ(lib.CloseDevice(), 0);
  EXPECT_THAT(boxes.take(), IsEmpty());
}

TEST_F(NoHelper, TheRunLogSaysWhatWasLookedForWhereAndTheError) {
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  boxes.take();
  // The code is that of a missing path, not of a missing file, because the whole x86 folder is
  // absent.
  EXPECT_THAT(log().messages(),
              ElementsAre(L"This system is X64", L"Application is a 64-bit process",
                          L"Cannot find the 32-bit helper " + helperBeside(lib.module()) +
                              L", CODE=" + std::to_wstring(ERROR_PATH_NOT_FOUND)));
}

TEST_F(NoLibrary, TheHelperSaysItCannotLoadThe32BitLibrary) {
  EXPECT_EQ(lib.OpenDevice(kUsbId), 0);
  EXPECT_THAT(boxes.take(), ElementsAre(withCode(LQ73_BRIDGE_BOX_NO_LIBRARY, ERROR_MOD_NOT_FOUND)));
  EXPECT_TRUE(helpersOf().empty() || waitGone(helpersOf()[0], 10000));
  const std::vector<std::wstring> messages = log().messages();
  ASSERT_FALSE(messages.empty());
  // Only the last entry is compared, so the log may hold others before it.
  EXPECT_EQ(messages.back(), L"The 32-bit helper " + helperBeside(lib.module()) +
                                 L" cannot load the 32-bit UvcLq73.dll beside it, CODE=" +
                                 std::to_wstring(ERROR_MOD_NOT_FOUND));
}
