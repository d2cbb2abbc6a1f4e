// Binding of cam_interface.dll, the camera's interface library, and the
// words it guards: the loaded module, its entry points and the open camera's
// device handle (their fields of gLibrary, common/library_state.h).
//
// The four entry points are resolved once, when the module is loaded, and
// dropped when it is unloaded. Every call into the module runs inside a
// SharedUse, which never waits. A close turns new uses away at once, waits a
// bounded time for those under way, and hands the camera's close and the
// module's release to the last use out when one is still inside: the module
// is never released while a thread is inside it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/library_state.h"
#include "common/srw_guard.h"

namespace uvclq73::lib::caminterface {

// The longest a close waits for calls under way on other threads.
constexpr DWORD kCloseWaitMs = 3000;

// The fence word's bits (gLibrary.fenceWord): the count of uses under way,
// with kClosing set while a close runs. A use counts itself before it looks
// at the module or the camera, so a close that finds the count at 0 knows
// that every later use sees kClosing. SharedUse is inline, beside them, so
// that a request pays no call for it.
constexpr uint32_t kClosing = 0x80000000u;
constexpr uint32_t kUseCount = ~kClosing;

// Carries out what a close left to the last use out.
void lastUseOut();

#ifdef UVCLQ73_USE_SEAM
// Only in the test build of these objects (uvclq73_seamed_objects): called
// by every use between its two steps, and as the end of its count, right
// after it has counted itself, so that a test can hold a use at either.
void useBetweenSteps();
void useCounted();
#else
inline void useBetweenSteps() {}
inline void useCounted() {}
#endif

// Held while a call into the module runs. Never waits.
class SharedUse {
 public:
  // The generation is read before the use counts itself: a close that
  // begins after the read has raised it by the time an open stores its
  // handle, and one that began before has set kClosing by the count. Read
  // after the count, a close slipping in between would wait for this use
  // and still let its open store a handle, for a camera whose module the
  // close then releases.
  SharedUse() : generation_(gLibrary.generation.load()) {
    useBetweenSteps();
    admitted_ = countIn();
  }
  ~SharedUse() {
    if ((gLibrary.fenceWord.fetch_sub(1) & kUseCount) == 1 && gLibrary.retiredCount.load() != 0)
      lastUseOut();
  }
  SharedUse(const SharedUse &) = delete;
  SharedUse &operator=(const SharedUse &) = delete;
  // False while a close is under way: the caller makes no call and acts as
  // after the close.
  bool admitted() const { return admitted_; }

 private:
  friend bool storeOpenedHandle(const SharedUse &use, int32_t handle);
  // Counts the use in the fence; false when a close is under way.
  static bool countIn() {
    const bool admitted = (gLibrary.fenceWord.fetch_add(1) & kClosing) == 0;
    useCounted();
    return admitted;
  }
  uint32_t generation_;
  bool admitted_;
};

// Orders loads and closes among themselves; requests never take it.
class ChangeLock {
 public:
  ChangeLock();
  ChangeLock(const ChangeLock &) = delete;
  ChangeLock &operator=(const ChangeLock &) = delete;

 private:
  common::ExclusiveGuard guard_;
};

// Loads cam_interface.dll from the folder of this library when it is there,
// else through the safe search (application folder, System32, folders the
// host added) – never from the working directory – into hCamInterface,
// releasing the reference held before, and resolves its entry points.
// Returns the module, or null when the load failed. Under ChangeLock.
HMODULE loadInterface();

enum class CloseResult { NotOpen, NoEntryPoint, Closed };
// Closes the open camera and releases the module: turns new uses away,
// waits up to kCloseWaitMs for those under way, and leaves the camera's
// Cam_CloseDevice and the release to the last use out when one is still
// inside then. The camera counts as closed from the start. Takes ChangeLock.
CloseResult closeInterface();

// Stores the handle an open attempt got inside use, unless a close began
// since use was entered (the handle then belongs to nobody). True if stored.
bool storeOpenedHandle(const SharedUse &use, int32_t handle);

// At the unload of this library: releases the module when no call is
// inside. Calls nothing in the module.
void releaseAtUnload();

}  // namespace uvclq73::lib::caminterface
