// camsim.h - state and scripting surface of the simulated camera interface
// library (built as cam_interface.dll).
//
// Where the simulated camera's state lives, chosen at its first use in a
// process by the environment:
//  - CAMSIM_INSTANCE=<name> (at most 47 characters): a named file mapping
//    "Local\camsim-i-<name>", shared by every process of the Wine prefix
//    that names the same instance while one of them holds it; nothing is
//    kept after the last one ends.
//  - CAMSIM_PRIVATE=1: a mapping of this process alone ("Local\camsim-<pid>").
//    Test programs (camsim_control) set it for themselves and what they
//    start unless they name an instance.
//  - otherwise the prefix's one device, as a user meets a camera: the state
//    is a file (CAMSIM_STATE_FILE, or %ProgramData%\camsim\<model>.state),
//    mapped by every process that uses it, so a setting made by one process
//    is what the next one reads. camsim_reset.exe makes it a fresh camera.
// Every way, the state outlives loads and unloads of cam_interface.dll, just
// as a real camera outlives its driver library. CAMSIM_MODEL (a model code
// such as LQ73, or a selector such as 0x9988; default LQ40) chooses the
// model of a fresh camera: its USB identity, the only one Cam_OpenDevice
// opens, and its model code. A test links camsim_control, which maps the
// same state, scripts it and reads the log of every call the library made.
#pragma once

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CAMSIM_MAGIC            0x4D495343u /* "CSIM" */
#define CAMSIM_LOG_CAPACITY     8192u
#define CAMSIM_MAX_IN_BYTES     32u
#define CAMSIM_MAX_OPEN_HANDLES 256u /* re-opens replace handles without closing them */

/* Entry of the call log. */
enum CamSimEntry {
  kCamSimCallOpen = 1,  /* Cam_OpenDevice:   arg0 vid, arg1 pid, arg2 third */
  kCamSimCallReset = 2, /* Cam_ResetDevice:  arg0 vid, arg1 pid */
  kCamSimCallIoctl = 3, /* Cam_DeviceIOCtrl: handle, code, sizes, in bytes */
  kCamSimCallClose = 4  /* Cam_CloseDevice:  handle */
};

typedef struct CamSimCall {
  uint32_t entry;    /* CamSimEntry */
  uint32_t threadId; /* GetCurrentThreadId() of the caller */
  int32_t handle;    /* device handle passed (ioctl, close) */
  uint32_t code;     /* control code (ioctl) */
  uint32_t inSize;
  uint32_t outSize;
  uint32_t inNull;                 /* 1 when the input pointer was NULL */
  uint32_t outNull;                /* 1 when the output pointer was NULL */
  uint32_t countNull;              /* 1 when the bytes-returned pointer was NULL */
  uint8_t in[CAMSIM_MAX_IN_BYTES]; /* first input bytes (min(inSize, 32)) */
  uint32_t arg0, arg1, arg2;       /* raw 32-bit arguments of open/reset */
  int32_t result;                  /* what the entry point returned */
  uint32_t lastError;              /* last-error set on a failure, else 0 */
  uint32_t tick;                   /* GetTickCount() at entry */
} CamSimCall;

typedef struct CamSimState {
  uint32_t magic;
  volatile LONG lock; /* spin lock; camsimLock()/camsim_unlock() */

  /* ---- The camera ---- */
  uint8_t deviceId[32];     /* 0x1002 reply: model code 0..3, serial 16..31 */
  uint8_t propertyPage[20]; /* 0x1005 reply (zoom @8, af @10, led @16,
                               user-active @18, event flags @19) */
  uint32_t exposureValue;   /* 0xE026/0xE027 record */
  uint32_t exposureMode;
  uint32_t standbyTime; /* 0xA003/0xA004 */
  int32_t ledLevel;     /* last 32-bit level of 0xA002 (also sets page[16]) */
  uint32_t sensorState; /* last byte of 0xC00C */
  uint32_t sensorOpen;  /* 1 after 0xD001, 0 after 0xD002 */
  uint32_t settingMode; /* last byte of 0xE014 */
  uint32_t afTriggers;  /* count of 0xC006 */
  /* Events the camera raises itself: after a focus run (0xC006) the next
   * eventReads reads of the property page carry the focus event (event
   * flags bit value 4), after an exposure set (0xE026) the exposure event
   * (bit value 1), on top of what propertyPage[19] holds. 0: none. */
  uint32_t eventReads;
  uint32_t afEventReadsLeft;
  uint32_t aeEventReadsLeft;
  uint32_t usbVendorId; /* the identity Cam_OpenDevice opens; any other fails */
  uint32_t usbProductId;

  /* ---- Scripting (tests write these under the lock) ---- */
  uint32_t openFailures;    /* the next N Cam_OpenDevice calls return -1 */
  int32_t resetResult;      /* Cam_ResetDevice's result (default 1) */
  uint32_t refuseCode;      /* ioctl code to refuse; 0 none, 0xFFFFFFFF all */
  uint32_t refuseLastError; /* last-error set with a refusal */
  int32_t refuseCount;      /* refusals left; -1 = every time */
  uint32_t delayMs;         /* Sleep inside every Cam_DeviceIOCtrl */
  uint32_t shortReplyCode;  /* ioctl code answered with fewer bytes ... */
  uint32_t shortReplyBytes; /* ... this many, still reporting success */
  uint32_t holdAfterCode;   /* ioctl code whose caller is kept waiting ... */
  uint32_t holdAfterMs;     /* ... this long after the camera took it */
  uint32_t resetDelayMs;    /* Sleep inside every Cam_ResetDevice */
  /* Requests of refuseInputCode (0 none) whose input starts with the
   * refuseInputSize bytes of refuseInput are refused with last-error
   * ERROR_GEN_FAILURE, refuseInputCount times (-1 every time). */
  uint32_t refuseInputCode;
  uint32_t refuseInputSize;
  uint8_t refuseInput[8];
  int32_t refuseInputCount;
  /* Two independent holds: calls of holdEntry[k] (for a request, with
   * holdCode[k], 0xFFFFFFFF any) wait inside while holding[k] is set,
   * before the camera takes them or, with holdTaken[k], after. */
  uint32_t holdEntry[2];
  uint32_t holdCode[2];
  uint32_t holdTaken[2];
  volatile LONG holding[2];
  volatile LONG heldNow;                        /* calls waiting in a hold right now */
  int32_t nextHandle;                           /* handle of the next successful open */
  int32_t openHandles[CAMSIM_MAX_OPEN_HANDLES]; /* -1 = free slot */

  /* ---- Lively mode (demo): zoom, focus, LED and events change with time */
  uint32_t lively;
  uint32_t livelyStartTick;

  /* ---- Random faults (soak); permille chances, 0 = off ---- */
  uint32_t faultSeed;
  uint32_t faultRefusePermille;    /* ioctl refused with a random last-error */
  uint32_t faultOpenFailPermille;  /* Cam_OpenDevice returns -1 */
  uint32_t faultResetFailPermille; /* Cam_ResetDevice returns 0 */
  uint32_t faultMaxDelayMs;        /* random Sleep 0..max inside an ioctl */
  uint32_t faultsInjected;         /* count of injected faults */

  /* ---- Observations ---- */
  uint32_t attaches;          /* DLL_PROCESS_ATTACH of cam_interface.dll */
  uint32_t detaches;          /* DLL_PROCESS_DETACH */
  volatile LONG inside;       /* threads inside an entry point right now */
  uint32_t detachWhileInside; /* detaches seen while a call was inside */

  /* ---- Call log: the first CAMSIM_LOG_CAPACITY calls since the last clear;
   * callCount keeps counting past it. */
  volatile LONG callCount;
  CamSimCall calls[CAMSIM_LOG_CAPACITY];
} CamSimState;

/* Maps (creating and initialising on first use) this process's state. */
CamSimState *camsimState(void);
void camsimLock(CamSimState *s);
void camsimUnlock(CamSimState *s);
/* Puts camera (of the model CAMSIM_MODEL names) and scripting back to their
 * defaults and clears the log. The observation counters are kept. Call with
 * the lock not held. */
void camsimReset(CamSimState *s);

/* Defaults of a fresh camera. */
#define CAMSIM_DEFAULT_MODEL_CODE "LQ40" /* the model of selector 0x3322 */
#define CAMSIM_DEFAULT_VENDOR_ID  0x04F2
#define CAMSIM_DEFAULT_PRODUCT_ID 0xA002
/* Both, as Lq73_OpenDevice takes them. */
#define CAMSIM_DEFAULT_USB_ID        ((CAMSIM_DEFAULT_VENDOR_ID << 16) | CAMSIM_DEFAULT_PRODUCT_ID)
#define CAMSIM_DEFAULT_SERIAL        "SN73A0020001CAFE"
#define CAMSIM_DEFAULT_ZOOM          100
#define CAMSIM_DEFAULT_AF            50
#define CAMSIM_DEFAULT_LED           0
#define CAMSIM_DEFAULT_USER_ACTIVE   1
#define CAMSIM_DEFAULT_EXPOSURE      500
#define CAMSIM_DEFAULT_EXPOSURE_MODE 1 /* the camera's "manual" */
#define CAMSIM_DEFAULT_STANDBY_TIME  30
#define CAMSIM_DEFAULT_EVENT_READS   3 /* about a second of the library's polls */
#define CAMSIM_FIRST_HANDLE          0x1000

#ifdef __cplusplus
}
#endif
