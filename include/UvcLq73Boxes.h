/**
 * @file UvcLq73Boxes.h
 * UvcLq73Boxes.h - interface of UvcLq73Boxes.dll, which keeps the library's
 * "ERROR!!" boxes from blocking a host that runs unattended (a service, a
 * test rig, a kiosk), for hosts in C and in any language that calls C.
 *
 * Once a host has called Lq73Boxes_Start, every box that UvcLq73.dll raises
 * in the process is handed to the host's callback, with its text, caption
 * and the id of the thread it came from, and then either not shown at all
 * (LQ73_BOXES_DISMISS: the library's call goes on at once as if OK had been
 * pressed, so a failing call returns its failure value) or shown as usual
 * (LQ73_BOXES_SHOW). Lq73Boxes_Stop ends it. A host that calls neither sees
 * the boxes as before: UvcLq73.dll itself is unchanged.
 *
 * Which boxes:
 *  - in a 32-bit host, every box of the library, on any thread: the host's
 *    threads and the poller's;
 *  - in a 64-bit host, the box of every call (the 32-bit helper relays it to
 *    the host, which shows it on the calling thread) and the bridge's own
 *    boxes (LQ73_BRIDGE_BOX_* in UvcLq73.h). The poller of a 64-bit host
 *    runs in the helper process, which shows its boxes itself: those are
 *    not seen (switch the poller's reads off with Lq73_SetDetectMsg, or
 *    close the camera, to end them).
 *
 * @par Calling convention and types
 * Every function and the callback use the Win32 standard calling convention
 * (`__stdcall`, LQ73_BOXES_API; in 64-bit code the one convention there
 * is). The exported names are the function names as written here, without
 * decoration, in both architectures (`Lq73Boxes_Start`, for GetProcAddress,
 * P/Invoke and ctypes). Results and modes are `int32_t`, thread ids
 * `uint32_t`, texts NUL-terminated UTF-16 (`const wchar_t *`, valid during
 * the callback only), the context pointer-sized. From C#:
 * @code{.cs}
 * [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
 * delegate void Lq73BoxCallback(string text, string caption, uint threadId, IntPtr context);
 * [DllImport("UvcLq73Boxes.dll", CallingConvention = CallingConvention.StdCall)]
 * static extern int Lq73Boxes_Start(int mode, Lq73BoxCallback callback, IntPtr context);
 * [DllImport("UvcLq73Boxes.dll", CallingConvention = CallingConvention.StdCall)]
 * static extern int Lq73Boxes_Stop();
 * @endcode
 * and from Python:
 * @code{.py}
 * from ctypes import WinDLL, WINFUNCTYPE, c_int32, c_uint32, c_void_p, c_wchar_p
 * Lq73BoxCallback = WINFUNCTYPE(None, c_wchar_p, c_wchar_p, c_uint32, c_void_p)
 * boxes = WinDLL("UvcLq73Boxes.dll")
 * boxes.Lq73Boxes_Start.argtypes = (c_int32, Lq73BoxCallback, c_void_p)
 * boxes.Lq73Boxes_Start.restype = c_int32
 * @endcode
 * Keep the delegate (C#) or the WINFUNCTYPE object (Python) alive until
 * Lq73Boxes_Stop has returned: the DLL calls it until then.
 *
 * @par Example
 * @code{.c}
 * #include <stdio.h>
 * #include "UvcLq73.h"
 * #include "UvcLq73Boxes.h"
 *
 * static void LQ73_BOXES_API onBox(const wchar_t *text, const wchar_t *caption,
 *                                  uint32_t threadId, void *context) {
 *   fwprintf((FILE *)context, L"%ls on thread %u: %ls\n", caption, threadId, text);
 * }
 *
 * int main(void) {
 *   int32_t ok;
 *   if (Lq73Boxes_Start(LQ73_BOXES_DISMISS, onBox, stderr) != LQ73_BOXES_OK) return 2;
 *   // No camera open: 0 at once, "Invalid device handle" reported, no box.
 *   ok = Lq73_TrigSingleAF();
 *   Lq73Boxes_Stop();
 *   return ok ? 0 : 1;
 * }
 * @endcode
 *
 * @par Threads, loads and unloads
 *  - The callback runs on the thread of the box (a host thread, the poller
 *    of a 32-bit host), before the box would show. It must not call
 *    UvcLq73.dll, and it should return soon: the library's call waits for it.
 *    Callbacks on several threads may run at once.
 *  - Start may come before UvcLq73.dll is loaded (a P/Invoke host loads it
 *    at its first call): every UvcLq73.dll loaded while the watch lasts is
 *    watched from its load on. One that is unloaded is no longer watched,
 *    and is left alone; loaded again, it is watched again.
 *  - Stop waits for callbacks under way on other threads, so that none runs
 *    once it has returned; it does not wait for boxes on screen (LQ73_BOXES_SHOW):
 *    they stay up until dismissed, and their calls then go on as usual.
 *    Stop called from a callback ends the watch, waits for the callbacks of
 *    other threads, not its own, and the box of that callback follows the
 *    mode it was raised under. Do not call Start or Stop from DllMain.
 *  - The first Start keeps UvcLq73Boxes.dll loaded until the process ends:
 *    FreeLibrary then no longer unloads it. A thread may have reached the
 *    library's box just as the watch ended, so the DLL's code must stay
 *    where it is. A host that unloads it (or ends) without Stop therefore
 *    crashes nothing: the watch simply goes on, with the same callback,
 *    until Stop (a LoadLibrary gives the same module again) or the end of
 *    the process.
 *  - It takes UvcLq73.dll's import of MessageBoxW, as the C++ layer's
 *    BoxWatcher (UvcLq73Import.hpp) does; use one or the other in a process.
 *    Stop gives the import back only while it still points at this DLL.
 */
#ifndef UVCLQ73_BOXES_H
#define UVCLQ73_BOXES_H

#include <stddef.h> /* wchar_t */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Calling convention of every function and of the callback. */
#define LQ73_BOXES_API __stdcall

#ifdef UVCLQ73_BOXES_BUILDING
#define LQ73_BOXES_EXPORT
#else
/** Import from UvcLq73Boxes.dll (empty while the DLL itself is built). */
#define LQ73_BOXES_EXPORT __declspec(dllimport)
#endif

/** @name Modes of Lq73Boxes_Start
 * @{ */
/** The box is reported, then not shown: the library's call goes on at once
 * as if OK had been pressed. */
#define LQ73_BOXES_DISMISS 1
/** The box is reported, then shown as usual: the call waits for the user. */
#define LQ73_BOXES_SHOW 2
/** @} */

/** @name Results of Lq73Boxes_Start and Lq73Boxes_Stop
 * @{ */
/** Done. */
#define LQ73_BOXES_OK 0
/** Start: a watch is already on; it goes on unchanged. */
#define LQ73_BOXES_ALREADY_STARTED 1
/** Stop: no watch was on; nothing done. */
#define LQ73_BOXES_NOT_STARTED 2
/** Start: mode is neither LQ73_BOXES_DISMISS nor LQ73_BOXES_SHOW; nothing done. */
#define LQ73_BOXES_BAD_MODE 3
/** Start: Windows refused a step (GetLastError says which error); nothing
 * done. */
#define LQ73_BOXES_SYSTEM_ERROR 4
/** @} */

/**
 * Receives each box, on the thread that raised it.
 * @param text     the box's text, e.g. L"Invalid device handle"
 * @param caption  its caption, L"ERROR!!"
 * @param threadId the id of the thread the box came from (GetCurrentThreadId)
 * @param context  the context given to Lq73Boxes_Start
 * Both texts are valid during the call only.
 */
typedef void(LQ73_BOXES_API *Lq73BoxCallback)(const wchar_t *text, const wchar_t *caption,
                                              uint32_t threadId, void *context);

/**
 * Starts the watch: from now on every box of UvcLq73.dll (see the file's
 * description) goes to callback, then is dismissed or shown as mode says.
 * @param mode     LQ73_BOXES_DISMISS or LQ73_BOXES_SHOW
 * @param callback may be NULL: the boxes are then dismissed or shown unreported
 * @param context  handed to every call of callback
 * @return LQ73_BOXES_OK; LQ73_BOXES_ALREADY_STARTED when a watch is on (a
 *         second Start changes nothing); LQ73_BOXES_BAD_MODE;
 *         LQ73_BOXES_SYSTEM_ERROR.
 */
LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_Start(int32_t mode, Lq73BoxCallback callback,
                                                         void *context);

/**
 * Ends the watch: no callback begins afterwards, and none is running on
 * another thread when Stop returns. Boxes raised from then on show as
 * usual; one on screen stays until dismissed.
 * @return LQ73_BOXES_OK; LQ73_BOXES_NOT_STARTED when no watch was on.
 */
LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_Stop(void);

/**
 * Whether the watch sees the library's boxes now. While a watch is on and
 * no library is watched, it first takes the UvcLq73.dll loaded meanwhile:
 * a host that loads the library after Start may call it once after the load
 * to be sure, whatever the system's loader announces when.
 * @return 1 while a watch is on and a UvcLq73.dll is loaded and watched,
 *         else 0 (no watch, or the library not loaded yet).
 */
LQ73_BOXES_EXPORT int32_t LQ73_BOXES_API Lq73Boxes_IsWatching(void);

#ifdef __cplusplus
}
#endif

#endif /* UVCLQ73_BOXES_H */
