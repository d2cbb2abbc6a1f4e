// The soaks' own lock. Their handle check compares the process with its
// start, and a std::mutex (winpthreads) creates an event the first time it
// is contended and keeps it while it lives; an SRW lock never allocates.
#pragma once

#include <windows.h>

namespace uvclq73::bench::soak {

// BasicLockable: use it with std::lock_guard.
class SrwLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace uvclq73::bench::soak
