// camsim_internal.h - pieces shared by the files of the simulated
// cam_interface.dll; not for tests (they use camsim_control.h).
#pragma once

#include "camsim.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drops this module's view of the state (DLL unload). */
void camsim_release(void);

/* Every entry point starts with camsim_begin (counts the thread inside,
 * stamps thread and tick) and ends with camsim_finish (logs the call with its
 * result, leaves, and sets the last-error when failed is non-zero). Both take
 * the lock. */
CamSimCall camsim_begin(CamSimState *s, uint32_t entry);
int32_t camsim_finish(CamSimState *s, CamSimCall *c, int32_t result, int failed,
                      uint32_t lastError);

/* The four calls behind the exports; each logs itself and sets the
 * thread's last-error on failure. */
int32_t camsim_open(uint32_t vendorId, uint32_t productId, int32_t third);
int32_t camsim_reset_device(uint32_t vendorId, uint32_t productId);
int32_t camsim_ioctl(int32_t handle, uint32_t code, void *in, uint32_t inSize, void *out,
                     uint32_t outSize, uint32_t *bytesReturned);
int32_t camsim_close(int32_t handle);

/* Keeps the calling thread waiting while the test holds calls of this entry
 * point (and, for a request, this code); taken: 0 before the camera took
 * the call, 1 after. Called without the lock. */
void camsim_hold_if_scripted(CamSimState *s, uint32_t entry, uint32_t code, uint32_t taken);

/* Lively mode: brings page and exposure up to date with the clock.
 * Called with the lock held; does nothing while lively is off. */
void camsim_lively_update(CamSimState *s);

/* Random faults; all called with the lock held. Each hit is counted in
 * faultsInjected. */
int camsim_fault_refuse(CamSimState *s, uint32_t *lastError);
int camsim_fault_open(CamSimState *s);
int camsim_fault_reset(CamSimState *s);
uint32_t camsim_fault_delay(CamSimState *s);

#ifdef __cplusplus
}
#endif
