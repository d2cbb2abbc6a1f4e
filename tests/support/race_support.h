// What the race tests share: their threads, joined however a test ends, and
// a bounded poll for the moment a held race has reached.
#pragma once

#include <windows.h>

#include <thread>

namespace uvclq73::test {

// A thread of a test, joined however the test ends.
struct Joined {
  std::thread thread;
  Joined() = default;
  Joined(const Joined &) = delete;
  Joined &operator=(const Joined &) = delete;
  ~Joined() {
    if (thread.joinable()) thread.join();
  }
};

// Asks done() every millisecond until it holds; false when limitMs pass first.
template <typename Done>
bool pollUntil(Done done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limitMs) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace uvclq73::test
