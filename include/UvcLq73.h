/**
 * @file UvcLq73.h
 * UvcLq73.h - public interface of UvcLq73.dll, the vendor extension library
 * for the LQ73 family of USB video cameras.
 *
 * The library drives one camera at a time through the camera's interface
 * library cam_interface.dll, which must sit beside UvcLq73.dll (or in the
 * application's folder, System32 or a folder the host added with
 * AddDllDirectory). It is never loaded from the current working directory.
 * Each open loads it and a successful close unloads it.
 *
 * @par Conventions
 *  - Every function uses the Win32 standard calling convention (LQ73_API,
 *    callee removes the arguments) and returns 1 for success and 0 for
 *    failure unless its comment says otherwise.
 *  - A failure is shown where it happens in a modal message box captioned
 *    "ERROR!!" (one OK button, no owner) on the calling thread, which blocks
 *    until the user dismisses it. Each comment lists the boxes a call may show.
 *    A host that runs unattended has them reported to a callback and
 *    dismissed by UvcLq73Boxes.dll (UvcLq73Boxes.h).
 *  - Any thread may call any function; the library keeps one process-wide
 *    camera, so calls from several threads act on the same camera.
 *  - The library writes a UTF-16 run log, UvcLq73Run.log, in the working
 *    directory the process had when it loaded the library: a platform report
 *    at load and one record per failed open attempt. Records are only ever
 *    appended, whole: several threads and processes may write the same log
 *    and a viewer may keep it open (sharing it for reading and writing) and
 *    read it, or lock the bytes it reads, without a record being lost or
 *    mixed with another. A record waits at most about 250 ms, at load as
 *    well, then it is lost: while the file is held open by someone who
 *    refuses to share it for reading and writing, or locked as a whole, or
 *    while other writers keep it busy that long. The byte-order mark goes
 *    only into a file that a record finds empty; an existing file without
 *    one is appended to as it is. A log larger than 10,000,000 bytes (its
 *    whole 64-bit size) is emptied by the next record, which is lost; the
 *    record after that starts it anew. How writers take turns:
 *    docs/run-log.md.
 *
 * @par Close, unload and the poller
 *  - The camera counts as closed from the moment Lq73_CloseDevice begins:
 *    every call that arrives meanwhile, on any thread, answers at once as it
 *    would after the close (no camera: "Invalid device handle" or a silent 0,
 *    as each function says) instead of waiting for it.
 *  - Lq73_CloseDevice waits for calls into cam_interface.dll that are under
 *    way on other threads (the poller's included), at most 3 seconds, then
 *    calls Cam_CloseDevice and unloads cam_interface.dll. When a call is
 *    still inside the camera after 3 seconds (a camera unplugged or wedged),
 *    the close returns 1 all the same, the camera counts as closed, and the
 *    camera's Cam_CloseDevice and the unload happen when the last such call
 *    comes back, on its thread; cam_interface.dll is never unloaded while a
 *    thread is inside it. A close on the window's thread therefore holds the
 *    window at most about 3 seconds. An open that comes meanwhile waits
 *    for this close (as long), then opens as after it; another close
 *    returns 0 at once.
 *  - A close does not stop the poller, which ends by itself within one poll
 *    (about 300 ms plus a request) after the camera is closed or all five
 *    switches are off.
 *  - A request races a close as a whole: it runs before the close or finds no
 *    camera. So a close that meets the poller in the middle of a poll can make
 *    it show "Invalid device handle" when the poll goes on to read the
 *    exposure, also when the close comes from a window procedure that is
 *    handling a WM_CAM_* message. To end without any box,
 *    call Lq73_SetDetectMsg(0, 0, 0, 0, 0), keep the window's message loop
 *    running until the poller has ended (one poll period plus a request
 *    under way), then close.
 *  - The poller holds its own reference to UvcLq73.dll: a host may call
 *    FreeLibrary while it runs without harm; the library then stays in memory
 *    until the poller ends. With the camera open and a switch on it does not
 *    end, so close the camera before unloading to release everything.
 *  - When the host unloads UvcLq73.dll with FreeLibrary, the library gives
 *    back cam_interface.dll if it still holds it (as after a failed open),
 *    without calling into it: a camera still open is not closed then. At
 *    process exit nothing is released. FreeLibrary while another thread is
 *    inside a call or has one of its boxes up is the host's fault by
 *    Windows' rules (that thread returns into a library that is gone, in
 *    either build): let every call return first, its box dismissed, and end
 *    the C++ layer's watchers and the poller.
 *  - The poller runs at time-critical priority and sends its messages with
 *    SendMessageW: the window's thread must run a message loop, and a window
 *    procedure that never returns holds the poller.
 */
#ifndef UVCLQ73_H
#define UVCLQ73_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** @name Version
 * The kit's version: LQ73_VERSION_MAJOR, `_MINOR`, `_PATCH` and
 * LQ73_VERSION_STRING ("1.0.0"), the same as every version block of the kit.
 * The `UVCLQ73_VERSION_*` names of earlier headers stay as aliases.
 * @{ */
#include "UvcLq73Version.h"
/** Alias of the kit's version number of the same part (LQ73_VERSION_MAJOR,
 * `_MINOR`, `_PATCH`), kept for earlier headers. */
#define UVCLQ73_VERSION_MAJOR LQ73_VERSION_MAJOR
#define UVCLQ73_VERSION_MINOR LQ73_VERSION_MINOR
#define UVCLQ73_VERSION_PATCH LQ73_VERSION_PATCH
/** @} */

/** Calling convention of every export: callee removes the arguments. */
#define LQ73_API __stdcall

#ifdef UVCLQ73_BUILDING
#define LQ73_EXPORT
#else
/** Import of every export from UvcLq73.dll (empty while the library itself is
 * built). */
#define LQ73_EXPORT __declspec(dllimport)
#endif

/* clang-format off */
/** @name Window messages sent by the poller (SendMessageW)
 * Within one poll they come in this order: zoom, focus, LED, focus event,
 * exposure event. A change is reported against the value last reported,
 * which is process-wide, starts at 0 when the library is loaded and
 * survives close, open and a new poller; so the first poll after the load
 * reports zoom, focus and LED level unless they are 0, and a later poller
 * only what has changed since. A value seen while its switch is off is not
 * taken as reported.
 * @{ */

/** wParam: LED level as the camera reports it, unchecked (0..6 are valid
 * levels). lParam: 0. A level set with Lq73_SetLEDValue is not reported
 * (a poll that overlaps the set leaves the level to the next poll). */
#define WM_CAM_LED_CHANGED  0x3001
/** wParam: zoom position. lParam: 0. */
#define WM_CAM_ZOOM_CHANGED 0x3002
/** wParam: focus position. lParam: 0. */
#define WM_CAM_AF_CHANGED   0x3003
/** Focus event, repeated at every poll while the camera raises it.
 * wParam: focus position. lParam: the camera's event flags byte. */
#define WM_CAM_AF_FLAG      0x3004
/** Exposure event, repeated at every poll while the camera raises it; the
 * poller reads the exposure for it (Lq73_GetExpValue, with its boxes) and
 * sends nothing when that read fails.
 * wParam: exposure value. lParam: the camera's event flags byte. */
#define WM_CAM_AE_CHANGED   0x3005
/** @} */

/** @name Event flags
 * @{ */
/** Event flag bits of lParam for WM_CAM_AF_FLAG and WM_CAM_AE_CHANGED. */
#define LQ73_EVENT_AE 0x01
#define LQ73_EVENT_AF 0x04
/** @} */

/** @name Model selector codes for Lq73_OpenVorixDevice
 * Every model has USB vendor ID LQ73_VENDOR_ID and the product ID
 * `LQ73_PRODUCT_<selector>` below; the comment names the model code that the
 * camera's device ID record must begin with.
 * @{ */
#define LQ73_MODEL_A998 0xA998 /**< code LQ73_CODE_1  */
#define LQ73_MODEL_6688 0x6688 /**< code LQ73_CODE_2  */
#define LQ73_MODEL_8866 0x8866 /**< code LQ73_CODE_3  */
#define LQ73_MODEL_3322 0x3322 /**< code LQ73_CODE_4  */
#define LQ73_MODEL_2233 0x2233 /**< code LQ73_CODE_2  */
#define LQ73_MODEL_8899 0x8899 /**< code LQ73_CODE_5  */
#define LQ73_MODEL_8003 0x8003 /**< code LQ73_CODE_6  */
#define LQ73_MODEL_9988 0x9988 /**< code LQ73_CODE_1  */
#define LQ73_MODEL_0101 0x0101 /**< code LQ73_CODE_7  */
#define LQ73_MODEL_0202 0x0202 /**< code LQ73_CODE_8  */
#define LQ73_MODEL_0303 0x0303 /**< code LQ73_CODE_9  */
#define LQ73_MODEL_0404 0x0404 /**< code LQ73_CODE_10 */
#define LQ73_MODEL_0505 0x0505 /**< code LQ73_CODE_11 */
/** @} */

/** @name USB product IDs
 * @{ */
/** USB product IDs of the models, by selector. */
#define LQ73_PRODUCT_A998 0x3002
#define LQ73_PRODUCT_6688 0xA0EC
#define LQ73_PRODUCT_8866 0xA003
#define LQ73_PRODUCT_3322 0xA002
#define LQ73_PRODUCT_2233 0xA007
#define LQ73_PRODUCT_8899 0x3004
#define LQ73_PRODUCT_8003 0x3008
#define LQ73_PRODUCT_9988 0x3005
#define LQ73_PRODUCT_0101 0xA00C
#define LQ73_PRODUCT_0202 0xA00C
#define LQ73_PRODUCT_0303 0xA00C
#define LQ73_PRODUCT_0404 0xA00C
#define LQ73_PRODUCT_0505 0xA00C
/** @} */

/** @name Model codes
 * @{ */
/** Model codes: the first four bytes of a camera's device ID record. A
 * selector not listed above opens product 0 and expects LQ73_CODE_DEFAULT,
 * of which only the first four characters are compared. LQ10 and LQ20 each
 * belong to two selectors. */
#define LQ73_CODE_1  "LQ10"
#define LQ73_CODE_2  "LQ20"
#define LQ73_CODE_3  "LQ30"
#define LQ73_CODE_4  "LQ40"
#define LQ73_CODE_5  "LQ50"
#define LQ73_CODE_6  "LQ60"
#define LQ73_CODE_7  "LQ71"
#define LQ73_CODE_8  "LQ72"
#define LQ73_CODE_9  "LQ73"
#define LQ73_CODE_10 "LQ74"
#define LQ73_CODE_11 "LQ75"
#define LQ73_CODE_DEFAULT "LQ000"
/** @} */

/** USB vendor ID of every model. */
#define LQ73_VENDOR_ID 0x04F2

/** The model table, one row per model in the order a selector is searched:
 * X(selector, product ID, model code) with the LQ73_MODEL_*, LQ73_PRODUCT_*
 * and LQ73_CODE_* above (vendor ID LQ73_VENDOR_ID). Define X and expand the
 * list to build a table of the models, in C or C++:
 * @code
 *   #define ROW(selector, product, code) {selector, product, code},
 *   static const struct { uint32_t selector; uint16_t product; const char *code; }
 *       models[] = {LQ73_MODEL_LIST(ROW)};
 *   #undef ROW
 * @endcode
 */
#define LQ73_MODEL_LIST(X) \
  X(LQ73_MODEL_A998, LQ73_PRODUCT_A998, LQ73_CODE_1)  \
  X(LQ73_MODEL_6688, LQ73_PRODUCT_6688, LQ73_CODE_2)  \
  X(LQ73_MODEL_8866, LQ73_PRODUCT_8866, LQ73_CODE_3)  \
  X(LQ73_MODEL_3322, LQ73_PRODUCT_3322, LQ73_CODE_4)  \
  X(LQ73_MODEL_2233, LQ73_PRODUCT_2233, LQ73_CODE_2)  \
  X(LQ73_MODEL_8899, LQ73_PRODUCT_8899, LQ73_CODE_5)  \
  X(LQ73_MODEL_8003, LQ73_PRODUCT_8003, LQ73_CODE_6)  \
  X(LQ73_MODEL_9988, LQ73_PRODUCT_9988, LQ73_CODE_1)  \
  X(LQ73_MODEL_0101, LQ73_PRODUCT_0101, LQ73_CODE_7)  \
  X(LQ73_MODEL_0202, LQ73_PRODUCT_0202, LQ73_CODE_8)  \
  X(LQ73_MODEL_0303, LQ73_PRODUCT_0303, LQ73_CODE_9)  \
  X(LQ73_MODEL_0404, LQ73_PRODUCT_0404, LQ73_CODE_10) \
  X(LQ73_MODEL_0505, LQ73_PRODUCT_0505, LQ73_CODE_11)
/* clang-format on */

/** @name Open and close
 * @{ */

/** Opens the camera with USB identity usbId.
 * Makes up to three attempts, each failed one noted in the run log and
 * followed by a reset of the camera.
 * A camera opened before is replaced, not closed: it stays the camera of
 * every other call and of the poller during the attempts and resets, until
 * an attempt succeeds; when all three attempts fail no camera is open
 * afterwards, even if one was before. cam_interface.dll stays loaded after a
 * failed open (the next open uses it again, unloading UvcLq73.dll releases
 * it), and Lq73_CloseDevice then returns 0.
 * An open that finds cam_interface.dll unloaded under it by a close on
 * another thread loads it again and goes on, as if the close had come
 * before it; its boxes then say what failed in that load.
 * @param usbId vendor ID in bits 31..16, product ID in bits 15..0
 *        (0x04F2A002 is vendor 0x04F2, product 0xA002).
 * @return 1 when a camera is open.
 * @par Boxes
 *        "cannot load uvc ex dll", "cannot access: Cam_OpenDevice",
 *        "NG: GetProcAddress Cam_ResetDevice", "NG: ResetDevice",
 *        "three failures ，open device failed!". */
LQ73_EXPORT int32_t LQ73_API Lq73_OpenDevice(uint32_t usbId);

/** Opens the camera of a model (LQ73_MODEL_*) with vendor ID LQ73_VENDOR_ID
 * and the model's product ID, and checks that its device ID record begins
 * with the model's code; a camera of another model is closed again.
 * @param selector the model, LQ73_MODEL_*.
 * @return 1 when the right camera is open.
 * @par Boxes
 *        those of Lq73_OpenDevice; "NG: Cannot get device SN" (the camera
 *        stays open: close it with Lq73_CloseDevice);
 *        "Not a correct SN, make sure the device is specified." (after closing the camera, or
 *        after the box of Lq73_CloseDevice when that close fails). */
LQ73_EXPORT int32_t LQ73_API Lq73_OpenVorixDevice(uint32_t selector);

/** Closes the open camera and unloads cam_interface.dll. Waits at most 3
 * seconds for calls under way; a running poller ends at its next poll (see
 * "Close, unload and the poller" above).
 * @return 1 when it closed a camera, 0 (silently) when none was open, also
 *         when another thread's close got there first.
 * @par Boxes
 *        "cannot Access: Cam_CloseDevice" (the camera stays open). */
LQ73_EXPORT int32_t LQ73_API Lq73_CloseDevice(void);

/** Reads one character of the camera's 16-character hardware serial.
 * char is signed here: a serial byte above 0x7F comes back negative.
 * Reads the whole record at every call, out-of-range index included; a
 * character the camera's reply left out reads as 0. Never shows a box.
 * @param index the character's index, 0..15.
 * @return character index (0..15) of the camera's 16-character hardware
 *         serial, or 'F' when the serial cannot be read (no camera open
 *         included) or index is out of range; 'F' may also be a real
 *         character of the serial. */
LQ73_EXPORT char LQ73_API Lq73_ReadHardWareSN(int32_t index);

/** @} */

/** @name Property page
 * @{ */

/** Stores the camera's LED level in *level.
 * @param level where the level goes.
 * @return 1 when the level is a valid one (0..6); 0 when it is not (it is
 *         stored anyway), when no camera is open (silently) or when level is
 *         NULL (the camera is not asked).
 * @par Boxes
 *        "cannot access: Cam_DeviceIOCtrl GET LED", "NG: GetLEDValue". */
LQ73_EXPORT int32_t LQ73_API Lq73_GetLEDValue(int32_t *level);

/** Reads the camera's user-active flag byte. Exported as
 * `_UserActiveCheck@0`.
 * @return the camera's user-active flag byte, 0 on any failure.
 * @par Boxes
 *        "Invalid device handle",
 *        "cannot access: Cam_DeviceIOCtrl UserActiveCheck",
 *        "NG: DshowPropertyPage.m_u8UserActiveFlag". */
LQ73_EXPORT uint8_t LQ73_API UserActiveCheck(void);

/** @} */

/** @name Exposure modes
 * The mode of Lq73_GetExpValue and Lq73_SetExpValue as a host numbers it
 * (the camera numbers its modes otherwise; the library translates).
 * @{ */
/** Manual exposure: the camera keeps the value set. */
#define LQ73_EXPOSURE_MANUAL 1
/** Auto exposure: the camera chooses the value. */
#define LQ73_EXPOSURE_AUTO 2
/** @} */

/** @name Focus, light and exposure
 * @{ */

/** Triggers one auto-focus run.
 * @par Boxes
 *        "Invalid device handle", "cannot access: Cam_DeviceIOCtrl AF",
 *        "NG: SetAF". */
LQ73_EXPORT int32_t LQ73_API Lq73_TrigSingleAF(void);

/** Sets the LED level (sent unchanged; the camera knows 0..6). A level the
 * camera accepted is not reported back by the poller: it is noted as the
 * camera reports it, in one byte (its low 8 bits: -1 as 255, 259 as 3).
 * @param level the LED level.
 * @return 0 silently when no camera is open.
 * @par Boxes
 *        "cannot access: Cam_DeviceIOCtrl SET LED", "NG: SetLEDValue". */
LQ73_EXPORT int32_t LQ73_API Lq73_SetLEDValue(int32_t level);

/** Reads the exposure value into *value and its mode into *mode:
 * LQ73_EXPOSURE_MANUAL (1) or LQ73_EXPOSURE_AUTO (2); a mode the camera
 * reports otherwise leaves *mode untouched. On
 * failure neither is written. The poller calls it too, for
 * WM_CAM_AE_CHANGED.
 * @param[out] value the exposure value.
 * @param[out] mode the exposure mode.
 * @return 0 without asking the camera (and without a box) when value or mode
 *         is NULL.
 * @par Boxes
 *        "Invalid device handle",
 *        "cannot access: Cam_DeviceIOCtrl Lq73_GetExpValue",
 *        "NG: Lq73_GetExpValue". */
LQ73_EXPORT int32_t LQ73_API Lq73_GetExpValue(int32_t *value, int32_t *mode);

/** Sets the exposure value and mode.
 * @param value the exposure value, in the camera's own unit and range.
 * @param mode LQ73_EXPOSURE_MANUAL (1) or LQ73_EXPOSURE_AUTO (2); other
 *        values are passed to the camera as they are.
 * @par Boxes
 *        "Invalid device handle",
 *        "cannot access: Cam_DeviceIOCtrl Lq73_SetExpValue",
 *        "NG: Lq73_SetExpValue". */
LQ73_EXPORT int32_t LQ73_API Lq73_SetExpValue(int32_t value, int32_t mode);

/** @} */

/** @name Sensor power and settings
 * Each shows "Invalid device handle" when no camera is open and
 * `"cannot access: Cam_DeviceIOCtrl <TAG>"` when the interface library lacks
 * its request entry point.
 * @{ */

/** Switches the sensor on.
 * @par Boxes also
 *        `"NG: OpenSensor, CODE=<last error>"`. */
LQ73_EXPORT int32_t LQ73_API Lq73_OpenSensor(void);
/** Switches the sensor off.
 * @par Boxes also
 *        "NG: CloseSensor". */
LQ73_EXPORT int32_t LQ73_API Lq73_CloseSensor(void);
/** Sends the sensor to standby.
 * @par Boxes also
 *        `"NG: StandbySensor, CODE=<last error>"`. */
LQ73_EXPORT int32_t LQ73_API Lq73_StandbySensor(void);
/** Wakes the sensor from standby.
 * @par Boxes also
 *        `"NG: ResumeSensor, CODE=<last error>"`. */
LQ73_EXPORT int32_t LQ73_API Lq73_ResumeSensor(void);
/** Reads the sensor's standby time.
 * @return the sensor's standby time in the camera's unit, 0 on failure (so a
 *         time of 0 and a failure look alike; the box tells them apart).
 * @par Boxes also
 *        "NG: GetStandbyTime". */
LQ73_EXPORT uint32_t LQ73_API Lq73_GetSensorStandbyTime(void);
/** Sets the sensor's standby time.
 * @param time the standby time, in the camera's unit.
 * @par Boxes also
 *        "NG: SetSensorStandbyTime". */
LQ73_EXPORT int32_t LQ73_API Lq73_SetSensorStandbyTime(uint32_t time);
/** Chooses standard setting mode 1..4.
 * @param mode the mode; any other value selects the camera's setting 0, as
 *        mode 3 does.
 * @par Boxes also
 *        `"cannot set SettingMode <mode>"`. */
LQ73_EXPORT int32_t LQ73_API Lq73_SetSensorSetting(int32_t mode);

/** @} */

/** @name Change notification
 * @{ */

/** Chooses which changes the poller reports (non-zero = on; all are on at
 * load). The switches are process-wide and kept across close and open. A
 * running poller sees the change by its next poll; turning all five off ends
 * it. Needs no open camera. In a 64-bit host, turning all five off returns
 * once the poller has ended (see "64-bit hosts").
 * @param af focus position.
 * @param led LED level.
 * @param zoom zoom position.
 * @param afFlag focus events.
 * @param ae exposure events.
 * @return 1. */
LQ73_EXPORT int32_t LQ73_API Lq73_SetDetectMsg(int32_t af, int32_t led, int32_t zoom,
                                               int32_t afFlag, int32_t ae);

/** Starts the poller, a thread that reads the camera's property page, then
 * sleeps 300 ms, and sends WM_CAM_* messages to window. When a poller already
 * runs it keeps its window and nothing starts; after a close, an open and a
 * start within one poll period the old poller may still run, sending to its
 * old window. With all switches off the new poller ends at once.
 * The poller may show, on its own thread, "NG: GetPropEx" when the camera
 * refuses its read, "cannot access: Cam_DeviceIOCtrl GET LED" when
 * cam_interface.dll lacks its request entry point, and the boxes of
 * Lq73_GetExpValue; one box per poll while the cause lasts.
 * @param window the window (an HWND) that gets the messages.
 * @return 0 (silently) when no camera is open, else 1, also when the thread
 *         could not be created. */
LQ73_EXPORT int32_t LQ73_API Lq73_StartThreadToDetectPropChange(void *window);

/** @} */

/** @name 64-bit hosts
 * A 64-bit process uses the 64-bit UvcLq73.dll built from this header. It
 * makes every call in a 32-bit helper process, `x86\UvcLq73Host32.exe`
 * beside it, which loads the 32-bit UvcLq73.dll from that x86 folder (where
 * cam_interface.dll goes too): results, output values, boxes and the
 * poller's messages (sent to the host's window) are those of the 32-bit
 * library. A box of a call is shown by the host, from this library's
 * MessageBoxW on the calling thread, and the call returns once it is
 * dismissed; a box of the poller's thread is shown by this library too, on a
 * thread of its own in the host process, and the poller waits until it is
 * dismissed. How the bridge works: docs/bridge.md.
 *  - The helper starts at the first call that needs it (Lq73_SetDetectMsg
 *    and a Lq73_CloseDevice with no helper start none), one per process, and
 *    ends when the library is unloaded or the process ends, killed included.
 *    The host and the helper alone hold what connects them: no other
 *    process can open it.
 *  - Calls on several threads run side by side in the helper, and a box up on
 *    one thread holds up no other. Up to 64 calls run at once; a call beyond
 *    them waits up to 30 s for one to return, then fails with the channel
 *    box, CODE=1460; when the helper ends meanwhile, the call goes on at once
 *    in a new helper. The bridge keeps nothing per host thread: after calls on
 *    many threads at most 8 call channels, each with a thread in the helper,
 *    stay open between calls.
 *  - Run log: the 64-bit library notes "This system is X64" and
 *    "Application is a 64-bit process" at load; starting a helper notes
 *    `"Calls go to the 32-bit helper UvcLq73Host32.exe, process <id>"`, after
 *    which the helper's library adds its own platform report, of the helper
 *    (a 32-bit process under WOW64), to the same UvcLq73Run.log.
 *  - A fault of the bridge shows one of the boxes below (caption "ERROR!!")
 *    and the call fails (0, 'F' for Lq73_ReadHardWareSN). When the helper has
 *    ended, between calls or during one (a crash in cam_interface.dll, say),
 *    the camera counts as closed and the poller is gone; the next call starts
 *    a new helper, which gets the switches last set with Lq73_SetDetectMsg.
 *  - A started helper has 10 seconds to report that it is ready; a start
 *    that takes longer fails with LQ73_BRIDGE_BOX_START_FAILED and ends the
 *    helper. Calls made meanwhile on other threads, and FreeLibrary, wait for
 *    that start, so for at most those 10 seconds (and a call that waited
 *    behind a start that failed fails with the same box).
 *  - Every other wait the bridge adds is bounded too: the helper has 10
 *    seconds to answer a request for a new call channel or the switches given
 *    to a new helper, and 10 seconds to begin each call; a call behind such a
 *    step on another thread waits for it and shares its failure. A helper
 *    that misses one is ended as a dead one is: the call and its calls under
 *    way fail with LQ73_BRIDGE_BOX_NO_ANSWER. Once the helper has begun a
 *    call, the camera and a box take as long as they take, as in a 32-bit
 *    process. FreeLibrary gives the helper 2 seconds to end by itself, then
 *    ends it (and waits at most 2 seconds more).
 *  - Lq73_SetDetectMsg(0, 0, 0, 0, 0), with a helper running, returns once
 *    the helper's poller has ended (one poll period plus a request under way,
 *    as above) and at most 10 seconds after it began; meanwhile messages that
 *    other threads send to the calling thread's windows, the poller's
 *    WM_CAM_* messages included, are handled (posted ones stay queued). So
 *    the window's thread may make this call and then close with no poller
 *    left. Called while the thread is handling a message sent by another
 *    thread (InSendMessage), such as the poller's own, it returns at once as
 *    in a 32-bit process, and the poller ends by its next poll.
 *  - The helper has no console: the host's Ctrl+C and other console control
 *    events reach only the host, whose handler may still call the library.
 *  - A start that fails also notes in the run log what was looked for where
 *    and the Windows error: `"Cannot find the 32-bit helper <path>, CODE=<n>"`,
 *    `"Cannot start the 32-bit helper <path>, CODE=<n>"` or
 *    `"The 32-bit helper <path> cannot load the 32-bit UvcLq73.dll beside it, CODE=<n>"`.
 *
 * Every CODE= of these boxes is a Windows error code:
 *  - LQ73_BRIDGE_BOX_START_FAILED: the error of CreateProcessW (or of what
 *    the start sets up before it); 109 (ERROR_BROKEN_PIPE) when the helper
 *    ended before it reported that it is ready, 13 (ERROR_INVALID_DATA) when
 *    it reported something else, 1460 (ERROR_TIMEOUT) after the 10 seconds.
 *  - LQ73_BRIDGE_BOX_NO_LIBRARY: the error of the helper's load of
 *    `x86\UvcLq73.dll` (127, ERROR_PROC_NOT_FOUND, when an export is missing).
 *  - LQ73_BRIDGE_BOX_NO_CHANNEL: the error of setting up a new call channel,
 *    in the host or in the helper (the helper refused it), or 1460
 *    (ERROR_TIMEOUT) after the 30 s wait for a channel.
 *  - LQ73_BRIDGE_BOX_NO_ANSWER: always 1460 (ERROR_TIMEOUT): the helper did
 *    not answer or begin a call within its 10 seconds and was ended.
 * @{ */
/** Text of a box that a fault of the bridge shows (caption "ERROR!!"); `%d` is
 * the Windows error code. */
#define LQ73_BRIDGE_BOX_NO_HELPER    L"cannot find helper: x86\\UvcLq73Host32.exe"
#define LQ73_BRIDGE_BOX_START_FAILED L"cannot start helper: x86\\UvcLq73Host32.exe, CODE=%d"
#define LQ73_BRIDGE_BOX_NO_LIBRARY   L"helper cannot load: x86\\UvcLq73.dll, CODE=%d"
#define LQ73_BRIDGE_BOX_NO_CHANNEL   L"cannot open a channel to the helper, CODE=%d"
#define LQ73_BRIDGE_BOX_HELPER_ENDED L"the helper ended; the camera is closed"
#define LQ73_BRIDGE_BOX_NO_ANSWER    L"the helper does not answer; the camera is closed, CODE=%d"
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* UVCLQ73_H */
