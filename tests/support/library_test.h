// LibraryTest: the fixture of every test that drives the library. Each test
// gets a default simulated camera, its own empty working directory (the
// library's log directory), a box observer and a freshly loaded library, so
// that process-wide state starts as at load.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "box_observer.h"
#include "bridged.h"
#include "camsim_control.h"
#include "lq73_library.h"
#include "message_window.h"
#include "run_log.h"
#include "test_paths.h"

namespace uvclq73::test {

// build/variants/<name>\ : UvcLq73.dll beside a cam_interface.dll that
// lacks one entry point (cmake/SimVariants.cmake; their names in expected.h).
std::wstring variantDir(const wchar_t *name);

// A 64-bit test process names a simulated camera of its own
// (CAMSIM_INSTANCE) that the helpers it starts inherit; does nothing in a
// 32-bit one. Before the first camsim call.
void useOwnCamera();

// The Wine prefix the test runs in, from LQ73_PREFIX ("win32", "win64"),
// set by the ctest registration; empty when unset.
std::string testPrefix();

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Folder to load UvcLq73.dll from; empty means the test program's.
  virtual std::wstring libraryFolder() { return std::wstring(); }
  // Across the bridge: whether each load starts the helper at once, with a
  // call that reaches no camera, so that the test begins with the helper's
  // library freshly loaded and its platform report written.
  virtual bool startHelperAtLoad() { return kBridged; }

  // Unloads and loads the library again (state as at load, new log records).
  void reload();
  RunLog log() const { return RunLog(workDir); }

  Lq73Library lib;
  BoxObserver boxes;  // tests take() every box they expect
  std::wstring workDir;

 private:
  std::wstring savedDir_;
  void loadLibrary();
};

// LibraryTest against one of the variants.
template <const wchar_t *Variant>
class VariantTest : public LibraryTest {
 protected:
  std::wstring libraryFolder() override { return variantDir(Variant); }
};

}  // namespace uvclq73::test
