// The library's process-wide state, one object: the open camera and its
// interface library, the LED level last noted, and the change poller's
// switches, positions and thread. Every field is a lock-free 32-bit atomic
// shared by the host's threads and the poller; the comment of each says who
// writes it, under which fence or lock, and who reads it.
//
// Declared here, under every folder that uses it, so that each reaches it
// downward: the binding (caminterface/) and the operations (core/,
// controls/, notify/) each write their own fields and read the others'. It
// names no code of theirs: the fields, the shapes of what they hold and the
// two reads that several folders make (deviceIsOpen, anyDetectSwitchOn).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace uvclq73::lib {

constexpr int32_t kNoDevice = -1;

// The entry points of cam_interface.dll; the caller removes the arguments.
// 16-bit IDs are passed zero-extended to 32 bits.
using CamOpenDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId, int32_t zero);
using CamResetDeviceFn = int32_t(__cdecl *)(uint32_t vendorId, uint32_t productId);
using CamDeviceIOCtrlFn = int32_t(__cdecl *)(int32_t device, uint32_t code, void *in,
                                             uint32_t inSize, void *out, uint32_t outSize,
                                             uint32_t *bytesReturned);
using CamCloseDeviceFn = int32_t(__cdecl *)(int32_t device);

// The locks named below: the change lock orders loads and closes among
// themselves (caminterface::ChangeLock); the state lock, private to
// caminterface/cam_interface.cpp, is held for a few instructions around
// each change of the module, the handle and the retired releases. A use is
// a caminterface::SharedUse: counted in fenceWord, it never waits.
struct LibraryState {
  // --- The camera and its interface library (caminterface/, core/) ---

  // Handle from Cam_OpenDevice; kNoDevice when no camera is open. Written
  // under the state lock by an open's use (only when no close began since it
  // entered) and by a close (to kNoDevice, kClosing set, under the change
  // lock); an open whose attempts all failed sets kNoDevice with a
  // compare-exchange, only if it still holds the handle the open found
  // before its attempts. Read once by each request inside its use, and
  // without a fence by the checks of the exports and the poller
  // (deviceIsOpen).
  std::atomic<int32_t> hDevice{kNoDevice};
  // The loaded cam_interface.dll; null when not loaded. Written with the
  // entry points below, under the state lock, by a load and a close (which
  // hold the change lock as well) and by the unload of this library. Read
  // inside a use.
  std::atomic<HMODULE> hCamInterface{nullptr};
  // The entry points of the loaded module, each null when it lacks it or
  // none is loaded. Written with hCamInterface; read inside a use, or under
  // the change lock (the open's check, the close).
  std::atomic<CamOpenDeviceFn> camOpenDevice{nullptr};
  std::atomic<CamResetDeviceFn> camResetDevice{nullptr};
  std::atomic<CamDeviceIOCtrlFn> camDeviceIOCtrl{nullptr};
  std::atomic<CamCloseDeviceFn> camCloseDevice{nullptr};
  // The fence: the count of uses under way (caminterface::kUseCount), with
  // caminterface::kClosing set while a close runs. Every use adds itself as
  // it begins and takes itself off as it ends, no lock; a close sets and
  // clears kClosing under the change lock, and waits for the count to drop.
  std::atomic<uint32_t> fenceWord{0};
  // Raised by every close as it begins, under the state lock. Read without a
  // lock by a use as it begins, and under the state lock by an open's use
  // before it stores its handle.
  std::atomic<uint32_t> generation{0};
  // Module references and cameras a close left to the last use out. Written
  // under the state lock; read without one by each use as it ends.
  std::atomic<unsigned> retiredCount{0};

  // --- The LED level (controls/, notify/) ---

  // LED level last reported to the host or set by it. Written by
  // Lq73_SetLEDValue (release, between the two counts below) when the
  // camera took the level, and by the poller when it reports one; read by
  // the poller. No lock.
  std::atomic<int32_t> iLastLedValue{0};
  // Raised by Lq73_SetLEDValue as it begins and as it ends; read by the
  // poller around its read of the level, to tell when a host's set
  // overlapped it. No lock.
  std::atomic<uint32_t> ledSetsBegun{0};
  std::atomic<uint32_t> ledSetsEnded{0};

  // --- The change poller (notify/) ---

  // The five switches: non-zero reports the change or event. Written by
  // Lq73_SetDetectMsg on a host's thread; read by the poller at each poll
  // and before the next one. No lock: each word is read on its own.
  std::atomic<int32_t> bDetectAf{1};      // focus position, 0x3003
  std::atomic<int32_t> bDetectLed{1};     // LED level, 0x3001
  std::atomic<int32_t> bDetectZoom{1};    // zoom position, 0x3002
  std::atomic<int32_t> bDetectAfFlag{1};  // focus event, 0x3004
  std::atomic<int32_t> bDetectAe{1};      // exposure event, 0x3005
  // Positions last reported; written and read by the poller alone.
  std::atomic<int32_t> iLastZoomValue{0};
  std::atomic<int32_t> iLastAfValue{0};
  // The running poller's thread handle; null when none runs, and
  // kStartingPoller while a start creates the thread. A start takes it from
  // null to kStartingPoller (compare-exchange: one start at a time), then to
  // the thread's handle, or back to null when it fails; the poller, as it
  // ends, takes it back to null. Only compared, never waited on or closed,
  // unless it holds a real handle.
  std::atomic<HANDLE> hDetectThread{nullptr};
  // Not a handle: the address of an object of the library, which is neither
  // a pseudo-handle (GetCurrentThread() is -2, GetCurrentProcess() -1) nor a
  // value the system hands out as a handle (small multiples of 4).
  static const HANDLE kStartingPoller;
};

// The one instance (library_state.cpp): constant-initialized, so it holds
// its values at load before any code of the library runs.
extern LibraryState gLibrary;

inline bool deviceIsOpen() { return gLibrary.hDevice.load() != kNoDevice; }

inline bool anyDetectSwitchOn() {
  return gLibrary.bDetectAf.load() || gLibrary.bDetectLed.load() || gLibrary.bDetectZoom.load() ||
         gLibrary.bDetectAfFlag.load() || gLibrary.bDetectAe.load();
}

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<HMODULE>) == 4 && std::atomic<HMODULE>::is_always_lock_free);
static_assert(sizeof(std::atomic<HANDLE>) == 4 && std::atomic<HANDLE>::is_always_lock_free);
static_assert(sizeof(std::atomic<CamDeviceIOCtrlFn>) == 4 &&
              std::atomic<CamDeviceIOCtrlFn>::is_always_lock_free);

}  // namespace uvclq73::lib
