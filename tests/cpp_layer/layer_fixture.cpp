#include "layer_fixture.h"

#include <chrono>

namespace uvclq73::test::layer {
namespace {

// This program's camera is its own whatever else runs in the prefix: set
// before anything maps the simulated camera's state.
const bool kOwnCamera = [] {
  const std::wstring name = L"cpp-layer-" + std::to_wstring(GetCurrentProcessId());
  return SetEnvironmentVariableW(L"CAMSIM_INSTANCE", name.c_str()) != 0;
}();

}  // namespace

bool BoxLog::waitFor(size_t n, DWORD limitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limitMs),
                           [&] { return boxes_.size() >= n; });
}

std::vector<uvclq73::Box> BoxLog::boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::wstring> BoxLog::texts() {
  std::vector<std::wstring> out;
  for (const uvclq73::Box &box : boxes()) out.push_back(box.text);
  return out;
}

size_t pollerThreads() {
  std::vector<HANDLE> threads = uvclq73::detail::openPollerThreads();
  for (HANDLE t : threads) CloseHandle(t);
  return threads.size();
}

void LayerTest::SetUp() {
  ASSERT_TRUE(kOwnCamera);
  uvclq73::sim::reset();
  // The switches are process-wide and outlive a test.
  uvclq73::Switches().apply();
}

void LayerTest::TearDown() {
  // Every test ends with the camera closed and no poller left.
  EXPECT_EQ(Lq73_CloseDevice(), 0) << "a test left the camera open";
  EXPECT_EQ(pollerThreads(), 0u) << "a test left a poller running";
}

}  // namespace uvclq73::test::layer
