/*
 * Records what the boxes callback reports and lets a test pace it. The callback appends under the
 * mutex, wakes waiters, blocks while the event is reset, then runs the action. Two address lookups
 * let a test compare the library's import slot with the real MessageBoxW.
 */
#include "boxes_fixture.h"

#include <chrono>
#include <cstring>

#include "UvcLq73Import.hpp"

namespace uvclq73::test::boxes {
namespace {

// This program's camera is its own, and the C hosts it starts share it:
// named before anything maps the simulated camera's state.
const bool kOwnCamera = [] {
  // Process 4120 gets "boxes-4120", so two runs at once use different names.
  const std::wstring name = L"boxes-" + std::to_wstring(GetCurrentProcessId());
  return SetEnvironmentVariableW(L"CAMSIM_INSTANCE", name.c_str()) != 0;
}();

}  // namespace

// Manual-reset and initially set: callbacks pass straight through until hold().
Reports::Reports() : released_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

Reports::~Reports() { CloseHandle(released_); }

void LQ73_BOXES_API Reports::callback(const wchar_t *text, const wchar_t *caption,
                                      uint32_t threadId, void *context) {
  auto *self = static_cast<Reports *>(context);
  {
    // Unlocked before the wait below, so waitFor() and all() still work while a callback is held.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->reports_.push_back({text, caption, threadId});
  }
  self->changed_.notify_all();
  // Bounded, so that a test that forgets to release cannot hang the run.
  WaitForSingleObject(self->released_, 60000);
  if (self->action_ != nullptr) self->action_(*self);
}

bool Reports::waitFor(size_t n, DWORD limitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts reports since construction, so earlier ones satisfy it too; false on timeout.
  return changed_.wait_for(lock, std::chrono::milliseconds(limitMs),
                           [&] { return reports_.size() >= n; });
}

std::vector<Report> Reports::all() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

std::vector<std::wstring> Reports::texts() {
  std::vector<std::wstring> out;
  for (const Report &r : all()) out.push_back(r.text);
  return out;
}

void Reports::hold() { ResetEvent(released_); }

void Reports::release() { SetEvent(released_); }

void BoxesTest::TearDown() {
  // Harmless if the test already stopped: it then returns LQ73_BOXES_NOT_STARTED.
  Lq73Boxes_Stop();
  LibraryTest::TearDown();
}

void *realMessageBox() {
  FARPROC f = GetProcAddress(GetModuleHandleW(L"user32.dll"), "MessageBoxW");
  void *p = nullptr;
  std::memcpy(&p, &f, sizeof p);
  return p;
}

void *librarySlotValue() {
  void **slot = uvclq73::findImport(GetModuleHandleW(L"UvcLq73.dll"), "USER32.dll", "MessageBoxW");
  return slot != nullptr ? *slot : nullptr;
}

}  // namespace uvclq73::test::boxes
