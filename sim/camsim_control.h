// camsim_control.h - what a test uses to script the simulated camera and read
// the log of the calls the library made into cam_interface.dll. C++ only.
// Every helper takes the state's lock itself; to read several fields at once,
// hold a uvclq73::sim::Guard.
#pragma once

#include <cstdint>
#include <vector>

#include "camsim.h"

namespace uvclq73::sim {

using State = CamSimState;
using Call = CamSimCall;

State &state();
// Default camera, no scripting, empty log (observation counters kept).
void reset();

class Guard {
 public:
  Guard() { camsimLock(&state()); }
  ~Guard() { camsimUnlock(&state()); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

// The interpreted fields of the property page; the other bytes keep their
// filler.
struct Page {
  uint16_t zoom, af;
  uint8_t led, userActive, flags;
};
void setPage(const Page &page);
Page page();

// Device ID record: model code at bytes 0..3, serial at 16..31. Shorter
// strings are padded with zero bytes.
void setModelCode(const char *four);
void setSerial(const char *sixteen);
void setDeviceIdRecord(const uint8_t (&record)[32]);

// The USB identity the camera answers to (the only one Cam_OpenDevice opens).
void setIdentity(uint32_t vendorId, uint32_t productId);
void failNextOpens(uint32_t n);
void setResetResult(int32_t result);
// Refuses `count` requests with `code` (0xFFFFFFFF: any code), -1 = all.
void refuse(uint32_t code, uint32_t lastError, int32_t count = -1);
void clearRefusal();
void setDelay(uint32_t ms);
// Keeps the caller of `code` waiting ms after the camera took the request.
void holdAfter(uint32_t code, uint32_t ms);
// Every Cam_ResetDevice takes ms before it answers.
void setResetDelay(uint32_t ms);
// From now on, calls of `entry` (CAMSIM_CALL_*; for requests only those
// with `code`, 0xFFFFFFFF any) wait inside the simulated camera until
// releaseHeld(); a request before the camera takes it, or after with
// afterTaken. Holds 0 and 1 are independent; releaseHeld(-1) lets all go.
// waitHeld waits, without the lock, until n calls wait in a hold.
void holdCalls(uint32_t entry, uint32_t code = 0xFFFFFFFFu, int hold = 0, bool afterTaken = false);
void releaseHeld(int hold = -1);
bool waitHeld(LONG n, DWORD timeoutMs);
// Answers `code` with only `bytes` bytes, still succeeding; code 0 = off.
void shortReply(uint32_t code, uint32_t bytes);
void setExposure(uint32_t value, uint32_t mode);
void setStandbyTime(uint32_t time);
void setLively(bool on);
// How many reads of the property page report the event a focus run or an
// exposure set raises (CAMSIM_DEFAULT_EVENT_READS); 0: the camera raises
// none. Events already due are dropped.
void setEventReads(uint32_t reads);
void setFaults(uint32_t seed, uint32_t refusePermille, uint32_t openFailPermille,
               uint32_t resetFailPermille, uint32_t maxDelayMs);

// The device handles the camera holds open right now (opened and not yet
// closed), oldest first.
std::vector<int32_t> openHandles();

// The logged calls (at most CAMSIM_LOG_CAPACITY), oldest first; by entry
// point, or the control requests with one code.
std::vector<Call> calls();
std::vector<Call> calls(uint32_t entry);
std::vector<Call> ioctls(uint32_t code);
void clearCalls();

// Whether cam_interface.dll is loaded in this process right now; in a
// 64-bit test process, in the helper process that drives this camera (a
// helper ended from outside never detached: see forgetEndedHelper()).
bool interfaceLoaded();
// After a test ended the helper from outside: the calls and the load it cut
// off never finished.
void forgetEndedHelper();
// Waits, without the lock (which a test may hold), until some thread is inside
// an entry point, looking every pollMs; false after timeoutMs.
bool waitInside(DWORD timeoutMs, DWORD pollMs = 1);

}  // namespace uvclq73::sim
