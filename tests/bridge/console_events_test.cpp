// The helper is not on its host's console: the host's Ctrl+C reaches the host
// alone, whose handler can still close the camera through the helper.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "UvcLq73.hpp"
#include "expected.h"
#include "helper_processes.h"
#include "host_child.h"
#include "library_test.h"

using namespace uvclq73::test;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class ConsoleEvents : public BridgeTest {};

Lq73Library *gLibrary = nullptr;
std::atomic<int32_t> gCloseResult{-1};
HANDLE gClosed = nullptr;

// What a console host does on Ctrl+C: closes the camera and goes on.
BOOL WINAPI closeOnCtrlC(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  gCloseResult = gLibrary->CloseDevice();
  SetEvent(gClosed);
  return TRUE;
}

}  // namespace

TEST_F(ConsoleEvents, ACtrlCHandlerOfTheHostClosesTheCameraThroughTheHelper) {
  // A console of its own for the child host, so that its Ctrl+C reaches no
  // other process of the run.
  HostChild host(L"ConsoleChild.DISABLED_ClosesTheCameraOnCtrlC", workDir, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(host.started());
  DWORD code = 0;
  ASSERT_TRUE(host.waitExit(60000, code)) << "the child host did not end:\n" << host.output();
  EXPECT_EQ(code, 0u) << host.output();
}

TEST(ConsoleChild, DISABLED_ClosesTheCameraOnCtrlC) {
  useOwnCamera();
  uvclq73::sim::reset();
  Lq73Library lib;
  ASSERT_TRUE(lib.load()) << lib.error();
  std::vector<std::wstring> shown;
  uvclq73::BoxWatcher watcher([&shown](const uvclq73::Box &box) { shown.push_back(box.text); },
                              uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  const DWORD helper = onlyHelper();
  ASSERT_NE(helper, 0u);

  DWORD ids[64];
  const DWORD attached = GetConsoleProcessList(ids, 64);
  ASSERT_GT(attached, 0u) << "the child host has no console";
  ASSERT_LE(attached, 64u);
  EXPECT_THAT(std::vector<DWORD>(ids, ids + attached), Not(Contains(helper)))
      << "the helper is on the host's console";

  gLibrary = &lib;
  gClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(SetConsoleCtrlHandler(closeOnCtrlC, TRUE));
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(gClosed, 20000), WAIT_OBJECT_0) << "the Ctrl+C handler never ran";
  EXPECT_EQ(gCloseResult.load(), 1);
  EXPECT_THAT(shown, IsEmpty());
  EXPECT_EQ(helpersOf(), std::vector<DWORD>{helper}) << "the helper lives on";
  SetConsoleCtrlHandler(closeOnCtrlC, FALSE);
  CloseHandle(gClosed);
}
