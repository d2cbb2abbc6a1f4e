// camsim_internal.h - pieces shared by the files of the simulated
// cam_interface.dll; not for tests (they use camsim_control.h).
#pragma once

#include "camsim.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drops this module's view of the state (DLL unload). */
void camsimRelease(void);

/* Every entry point starts with camsimBegin (counts the thread inside,
 * stamps thread and tick) and ends with camsimFinish (logs the call with its
 * result, leaves, and sets the last-error when failed is non-zero). Both take
 * the lock. */
CamSimCall camsimBegin(CamSimState *s, uint32_t entry);
int32_t camsimFinish(CamSimState *s, CamSimCall *c, int32_t result, int failed, uint32_t lastError);

/* The four calls behind the exports; each logs itself and sets the
 * thread's last-error on failure. */
int32_t camsimOpen(uint32_t vendorId, uint32_t productId, int32_t third);
int32_t camsimResetDevice(uint32_t vendorId, uint32_t productId);
int32_t camsimIoctl(int32_t handle, uint32_t code, void *in, uint32_t inSize, void *out,
                    uint32_t outSize, uint32_t *bytesReturned);
int32_t camsimClose(int32_t handle);

/* Keeps the calling thread waiting while the test holds calls of this entry
 * point (and, for a request, this code); taken: 0 before the camera took
 * the call, 1 after. Called without the lock. */
void camsimHoldIfScripted(CamSimState *s, uint32_t entry, uint32_t code, uint32_t taken);

/* Lively mode: brings page and exposure up to date with the clock.
 * Called with the lock held; does nothing while lively is off. */
void camsimLivelyUpdate(CamSimState *s);

/* The camera's own events (camsim_events.cpp), both with the lock held:
 * a request the camera carried out raises the events it causes; a read of
 * the property page takes the event flags bits due to it. */
void camsimRaiseEvents(CamSimState *s, uint32_t code);
uint8_t camsimTakeEvents(CamSimState *s);

/* Random faults; all called with the lock held. Each hit is counted in
 * faultsInjected. */
int camsimFaultRefuse(CamSimState *s, uint32_t *lastError);
int camsimFaultOpen(CamSimState *s);
int camsimFaultReset(CamSimState *s);
uint32_t camsimFaultDelay(CamSimState *s);

/* Whether the scripted refusal of one input (refuseInputCode) takes this
 * request; counts it. Called with the lock held. */
int camsimRefuseInput(CamSimState *s, uint32_t code, const void *in, uint32_t inSize);

#ifdef __cplusplus
}
#endif
