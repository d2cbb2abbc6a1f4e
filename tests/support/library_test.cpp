#include "library_test.h"

#include <cstdlib>
#include <cwchar>

namespace uvclq73::test {

std::wstring variantDir(const wchar_t *name) { return exeDir() + L"..\\variants\\" + name + L"\\"; }

void useOwnCamera() {
  // Across the bridge the camera lives in the helper process: both must name
  // the same one, and no other process may.
  // Named once per process: a child test process inherits its parent's name
  // and replaces it with its own.
  static bool named = false;
  if (sizeof(void *) != 8 || named) return;
  named = true;
  wchar_t name[48];
  swprintf(name, 48, L"x64-%lu-%lu", GetCurrentProcessId(), GetTickCount());
  SetEnvironmentVariableW(L"CAMSIM_INSTANCE", name);
}

std::string testPrefix() {
  const char *p = std::getenv("LQ73_PREFIX");
  return p ? p : "";
}

void LibraryTest::SetUp() {
  useOwnCamera();
  uvclq73::sim::reset();
  wchar_t cwd[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  savedDir_.assign(cwd, n);
  workDir = makeTempDir(L"lq73t");
  ASSERT_FALSE(workDir.empty()) << "cannot create a temporary folder";
  ASSERT_TRUE(SetCurrentDirectoryW(workDir.c_str()));
  ASSERT_FALSE(Lq73Library::inProcess()) << "UvcLq73.dll left loaded by an earlier test";
  ASSERT_FALSE(uvclq73::sim::interfaceLoaded())
      << "cam_interface.dll left loaded by an earlier test";
  loadLibrary();
}

void LibraryTest::loadLibrary() {
  ASSERT_TRUE(lib.load(libraryFolder())) << lib.error();
  if (!startHelperAtLoad()) return;
  // No camera is open: the serial read answers 'F' without a box.
  EXPECT_EQ(lib.ReadHardWareSN(0), 'F');
  ASSERT_EQ(helperProcessesOf().size(), 1u) << "the helper did not start";
}

void LibraryTest::reload() {
  ASSERT_TRUE(lib.unload()) << "UvcLq73.dll still in the process after FreeLibrary";
  loadLibrary();
}

void LibraryTest::TearDown() {
  // Boxes of the test itself: every one must be expected, and shaped right.
  for (const Box &b : boxes.takeBoxes())
    ADD_FAILURE() << "box not asserted by the test: \"" << narrow(b.text) << "\"";
  for (const Box &b : boxes.all())
    EXPECT_TRUE(b.wellFormed()) << "box \"" << narrow(b.text) << "\": caption \""
                                << narrow(b.caption) << "\", " << b.buttons << " button(s), okOnly "
                                << b.okOnly << ", noIcon " << b.noIcon;

  if (lib.loaded()) {
    lib.SetDetectMsg(0, 0, 0, 0, 0);
    lib.CloseDevice();
    boxes.take();  // a variant without Cam_CloseDevice complains here
    EXPECT_TRUE(lib.unload()) << "UvcLq73.dll still in the process after FreeLibrary";
  }
  // Whatever the test left loaded goes, so the next test starts clean.
  for (int i = 0; i < 16 && uvclq73::sim::interfaceLoaded(); ++i) {
    if (HMODULE h = GetModuleHandleW(L"cam_interface.dll")) FreeLibrary(h);
  }
  if (!savedDir_.empty()) SetCurrentDirectoryW(savedDir_.c_str());
  if (!workDir.empty()) removeTree(workDir);
}

}  // namespace uvclq73::test
