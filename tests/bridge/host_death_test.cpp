// A killed host leaves no helper, by either of two means, each of which is
// enough alone: the job the host puts its helper in (killed with the host's
// last handle to it) and the helper's own watch of its host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "expected.h"
#include "helper_processes.h"
#include "host_child.h"
#include "import_hook.h"
#include "library_test.h"

using namespace uvclq73::test;

namespace {

class HostDeath : public BridgeTest {};

// The child host opens the camera, names its helper and waits to be killed.
void openAndWait(Lq73Library &lib) {
  ASSERT_EQ(lib.OpenDevice(kUsbId), 1);
  std::printf("helper %lu\n", onlyHelper());
  std::fflush(stdout);
  Sleep(60000);  // the parent ends this process long before
}

BOOL WINAPI refuseJob(HANDLE, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace

TEST_F(HostDeath, TheJobAloneEndsAHelperThatCannotRunAnyMore) {
  HostChild host(L"HostDeathChild.DISABLED_OpensAndWaits", workDir);
  ASSERT_TRUE(host.started());
  const DWORD helper = host.waitHelper();
  ASSERT_NE(helper, 0u) << host.output();
  // No thread of the helper can watch its host or read its pipes now.
  std::vector<DWORD> threads = threadsOf(helper);
  ASSERT_FALSE(threads.empty());
  for (DWORD tid : threads) ASSERT_TRUE(suspendThread(tid)) << "thread " << tid;
  ASSERT_TRUE(host.kill());
  const bool gone = waitGone(helper, 20000);
  if (!gone) killProcess(helper);
  EXPECT_TRUE(gone) << "a helper with every thread suspended outlived its killed host";
}

TEST_F(HostDeath, TheHelpersWatchAloneEndsItWhenTheHostCouldNotUseAJob) {
  HostChild host(L"HostDeathChild.DISABLED_OpensWithoutAJobAndWaits", workDir);
  ASSERT_TRUE(host.started());
  const DWORD helper = host.waitHelper();
  ASSERT_NE(helper, 0u) << host.output();
  // Its main thread, which would notice the closed control pipe, cannot.
  const DWORD main = mainThreadOf(helper);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(suspendThread(main));
  ASSERT_TRUE(host.kill());
  const bool gone = waitGone(helper, 20000);
  if (!gone) killProcess(helper);
  EXPECT_TRUE(gone) << "a helper outside any job outlived its killed host";
}

TEST(HostDeathChild, DISABLED_OpensAndWaits) {
  useOwnCamera();
  uvclq73::sim::reset();
  Lq73Library lib;
  ASSERT_TRUE(lib.load()) << lib.error();
  openAndWait(lib);
}

TEST(HostDeathChild, DISABLED_OpensWithoutAJobAndWaits) {
  useOwnCamera();
  uvclq73::sim::reset();
  Lq73Library lib;
  ASSERT_TRUE(lib.load()) << lib.error();
  ImportHook refuse(lib.module(), "KERNEL32.dll", "AssignProcessToJobObject",
                    reinterpret_cast<void *>(&refuseJob));
  ASSERT_TRUE(refuse.installed());
  openAndWait(lib);
}
