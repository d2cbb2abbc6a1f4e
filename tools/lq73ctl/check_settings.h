// What check may change on the camera, what it found, and how it puts each
// setting back: every thread of check (the one that runs it, the one that
// puts things back after a Ctrl+C when the camera hangs) keeps it here, so
// that whatever ends the run can say what may still be changed.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace uvclq73::ctl {

// A setting is put back with up to this many attempts, pausing 100, 200, 400
// and 800 ms between them; none begins later than kPutBackBoundMs after the
// first began.
constexpr int kPutBackAttempts = 5;
constexpr DWORD kPutBackBoundMs = 2000;

// Runs attempt until it succeeds, within the bound above: how many attempts
// it took, 0 when none succeeded.
int putBackWithRetries(const std::function<bool()> &attempt);

struct Setting {
  std::string name;   // as the report names it: "led", "sensor", ...
  std::string found;  // as check found it: "5", "777 auto", "open"
  // Writes found back: true when the camera reported success.
  std::function<bool()> write;
  // Its value now, empty when the read failed; null for a setting the camera
  // does not report (the sensor's), which a write that worked confirms.
  std::function<std::optional<std::string>()> read;
  // One attempt at putting it back: the write, confirmed by the read.
  bool putBackOnce() const;
};

struct Change {
  std::string name, value, found;
  bool known = false;  // value is what it is, not what it may be
  // "led is 6, was 5", "exposure may be 778 auto, was 777 auto"
  std::string text() const;
};

class Ledger {
 public:
  size_t add(Setting setting);
  // Before a request that may change it: it may be value from now on.
  void mayBe(size_t i, const std::string &value);
  // It is known to be value.
  void is(size_t i, const std::string &value);
  // Confirmed as found again.
  void asFound(size_t i);
  // Puts it back, with retries; true when confirmed.
  bool putBack(size_t i);
  size_t size() const;
  Setting setting(size_t i) const;
  // The settings not confirmed as found.
  std::vector<Change> changes() const;
  bool changed(size_t i) const;

 private:
  struct Entry {
    Setting setting;
    bool changed = false;
    bool known = false;
    std::string value;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace uvclq73::ctl
