// Scope guards over an SRW lock: the lock is held from the guard's
// construction to the end of its scope. An SRW lock needs no set-up, never
// fails and never allocates (a std::mutex of winpthreads creates an event
// the first time it is contended and keeps it while it lives). Header-only,
// for the library, the bridge's halves and the bench alike.
#pragma once

#include <windows.h>

namespace uvclq73::common {

// Holds lock exclusively.
class ExclusiveGuard {
 public:
  explicit ExclusiveGuard(SRWLOCK &lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~ExclusiveGuard() { ReleaseSRWLockExclusive(&lock_); }
  ExclusiveGuard(const ExclusiveGuard &) = delete;
  ExclusiveGuard &operator=(const ExclusiveGuard &) = delete;

 private:
  SRWLOCK &lock_;
};

// Holds lock shared, beside other shared holders.
class SharedGuard {
 public:
  explicit SharedGuard(SRWLOCK &lock) : lock_(lock) { AcquireSRWLockShared(&lock_); }
  ~SharedGuard() { ReleaseSRWLockShared(&lock_); }
  SharedGuard(const SharedGuard &) = delete;
  SharedGuard &operator=(const SharedGuard &) = delete;

 private:
  SRWLOCK &lock_;
};

}  // namespace uvclq73::common
