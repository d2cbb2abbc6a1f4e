// What the C++ layer's tests share: a simulated camera of this process's own
// (reset for every test) and a record of the boxes the library raised.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "UvcLq73.hpp"
#include "camsim_control.h"

namespace uvclq73::test::layer {

// Boxes reported by a BoxWatcher, waited for without polling.
class BoxLog {
 public:
  uvclq73::BoxWatcher::Callback callback() {
    return [this](const uvclq73::Box &box) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(box);
      changed_.notify_all();
    };
  }
  // Waits (a safety limit only) until n boxes were reported.
  bool waitFor(size_t n, DWORD limitMs = 20000);
  std::vector<uvclq73::Box> boxes();
  std::vector<std::wstring> texts();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uvclq73::Box> boxes_;
};

// Threads of this process that run the library's poller right now.
size_t pollerThreads();

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace uvclq73::test::layer
