#include "check_settings.h"

#include <utility>

namespace uvclq73::ctl {

int putBackWithRetries(const std::function<bool()> &attempt) {
  const ULONGLONG start = GetTickCount64();
  DWORD pauseMs = 100;
  for (int i = 1; i <= kPutBackAttempts; ++i) {
    if (attempt()) return i;
    if (i == kPutBackAttempts || GetTickCount64() - start + pauseMs > kPutBackBoundMs) break;
    Sleep(pauseMs);
    pauseMs *= 2;
  }
  return 0;
}

std::string Change::text() const {
  return name + (known ? " is " : " may be ") + value + ", was " + found;
}

size_t Ledger::add(Setting setting) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(Entry{std::move(setting), false, false, std::string()});
  return entries_.size() - 1;
}

void Ledger::mayBe(size_t i, const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[i].changed = true;
  entries_[i].known = false;
  entries_[i].value = value;
}

void Ledger::is(size_t i, const std::string &value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry &e = entries_[i];
  e.changed = value != e.setting.found;
  e.known = true;
  e.value = value;
}

void Ledger::asFound(size_t i) { is(i, setting(i).found); }

bool Setting::putBackOnce() const { return write() && (!read || read() == found); }

bool Ledger::putBack(size_t i) {
  // Never under the lock: a request may not come back.
  const Setting s = setting(i);
  if (putBackWithRetries([&s] { return s.putBackOnce(); }) == 0) return false;
  asFound(i);
  return true;
}

size_t Ledger::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

Setting Ledger::setting(size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_[i].setting;
}

bool Ledger::changed(size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_[i].changed;
}

std::vector<Change> Ledger::changes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> found;
  for (const Entry &e : entries_)
    if (e.changed) found.push_back(Change{e.setting.name, e.value, e.setting.found, e.known});
  return found;
}

}  // namespace uvclq73::ctl
