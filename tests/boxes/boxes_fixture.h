// What the tests of UvcLq73Boxes.dll share: the boxes its C callback
// reported, and a LibraryTest that ends every watch it started.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "UvcLq73Boxes.h"
#include "library_test.h"

namespace uvclq73::test::boxes {

// One report of the callback.
struct Report {
  std::wstring text;
  std::wstring caption;
  uint32_t threadId = 0;
};

// The callback's record: Lq73Boxes_Start(mode, Reports::callback, &reports).
class Reports {
 public:
  Reports();
  ~Reports();
  Reports(const Reports &) = delete;
  Reports &operator=(const Reports &) = delete;

  static void LQ73_BOXES_API callback(const wchar_t *text, const wchar_t *caption,
                                      uint32_t threadId, void *context);
  // Waits (a safety limit only) until n reports have come.
  bool waitFor(size_t n, DWORD limitMs = 20000);
  std::vector<Report> all();
  std::vector<std::wstring> texts();
  // While held, each callback records its report and then waits in the
  // callback until release().
  void hold();
  void release();
  // Called inside the callback, on its thread, after the report is recorded.
  void onReport(void (*action)(Reports &)) { action_ = action; }
  int32_t stopResult = -1;  // for an action that calls Lq73Boxes_Stop

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  HANDLE released_;
  void (*action_)(Reports &) = nullptr;
};

// A LibraryTest whose watch, if any, ends with the test.
class BoxesTest : public uvclq73::test::LibraryTest {
 protected:
  void TearDown() override;
};

// The address MessageBoxW has in user32.dll, and the one the library's slot
// holds now (null without a loaded UvcLq73.dll).
void *realMessageBox();
void *librarySlotValue();

}  // namespace uvclq73::test::boxes
