/* A C host run unattended, for boxes_tests (c_host_test.cpp): every box of
 * the library reported on stdout and dismissed, whatever fails.
 *
 * Built twice from this file:
 *  - boxes_c_host.exe links the import libraries of UvcLq73.dll and
 *    UvcLq73Boxes.dll, as a C host of the kit does. Arguments:
 *      invalid   a call with no camera open fails
 *      refused   the camera is opened, and its refused LED set fails
 *      poller    the camera is opened and the poller started; waits for the
 *                poller's box
 *    then it ends without Lq73Boxes_Stop.
 *  - boxes_c_loader.exe links neither and loads both by name, as a host in
 *    another language does (P/Invoke, ctypes): the watch starts before
 *    UvcLq73.dll is loaded, follows its unload and load, and the host
 *    unloads UvcLq73Boxes.dll and ends without Lq73Boxes_Stop.
 * Each line it prints: "box <main|other> <thread id> <caption>|<text>",
 * "result <what> <value>" or "fail <why>".
 */
#include <stdio.h>
#include <windows.h>

#include "UvcLq73.h"
#include "UvcLq73Boxes.h"

static DWORD gMainThread;
static HANDLE gBoxSeen;

static void printWide(const wchar_t *text) {
  char utf8[1024];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, (int)sizeof utf8, NULL, NULL);
  fputs(n > 0 ? utf8 : "?", stdout);
}

static void LQ73_BOXES_API onBox(const wchar_t *text, const wchar_t *caption, uint32_t threadId,
                                 void *context) {
  printf("box %s %lu ", threadId == gMainThread ? "main" : "other", (unsigned long)threadId);
  printWide(caption);
  fputs("|", stdout);
  printWide(text);
  fputs("\n", stdout);
  fflush(stdout);
  SetEvent((HANDLE)context);
}

static void result(const char *what, long value) {
  printf("result %s %ld\n", what, value);
  fflush(stdout);
}

#ifndef LQ73_BOXES_LOADER

int main(int argc, char **argv) {
  gMainThread = GetCurrentThreadId();
  gBoxSeen = CreateEventW(NULL, FALSE, FALSE, NULL);
  if (argc != 2) {
    puts("fail usage: boxes_c_host invalid|refused|poller");
    return 2;
  }
  result("start", Lq73Boxes_Start(LQ73_BOXES_DISMISS, onBox, gBoxSeen));
  result("watching", Lq73Boxes_IsWatching());
  if (strcmp(argv[1], "invalid") == 0) {
    result("TrigSingleAF", Lq73_TrigSingleAF());
    return 0;
  }
  result("OpenDevice", Lq73_OpenDevice((uint32_t)LQ73_VENDOR_ID << 16 | LQ73_PRODUCT_3322));
  if (strcmp(argv[1], "refused") == 0) {
    result("SetLEDValue", Lq73_SetLEDValue(3));
  } else {
    result("StartThreadToDetectPropChange", Lq73_StartThreadToDetectPropChange(NULL));
    result("poller box", WaitForSingleObject(gBoxSeen, 20000) == WAIT_OBJECT_0);
  }
  return 0; /* no Stop, no close: the process ends with the watch on */
}

#else

typedef int32_t(LQ73_BOXES_API *StartFn)(int32_t, Lq73BoxCallback, void *);
typedef int32_t(LQ73_BOXES_API *StatusFn)(void);
typedef int32_t(LQ73_API *TriggerFn)(void);

/* A function of a loaded DLL by its exported name, as another language
 * looks it up. */
static FARPROC entry(HMODULE module, const char *name) {
  FARPROC f = module != NULL ? GetProcAddress(module, name) : NULL;
  if (f == NULL) printf("fail no export %s\n", name);
  return f;
}

/* One failing call of a freshly loaded UvcLq73.dll (no camera open). */
static int failingCall(const char *what, StatusFn watching) {
  HMODULE library = LoadLibraryW(L"UvcLq73.dll");
  TriggerFn trigger = (TriggerFn)(void (*)(void))entry(library, "Lq73_TrigSingleAF");
  if (trigger == NULL) return 0;
  result("watching", watching());
  printf("result %s:TrigSingleAF %ld\n", what, (long)trigger());
  fflush(stdout);
  FreeLibrary(library);
  result("unloaded", GetModuleHandleW(L"UvcLq73.dll") == NULL);
  result("watching", watching());
  return 1;
}

int main(void) {
  HMODULE boxes;
  StartFn start;
  StatusFn watching;
  gMainThread = GetCurrentThreadId();
  gBoxSeen = CreateEventW(NULL, FALSE, FALSE, NULL);
  boxes = LoadLibraryW(L"UvcLq73Boxes.dll");
  start = (StartFn)(void (*)(void))entry(boxes, "Lq73Boxes_Start");
  watching = (StatusFn)(void (*)(void))entry(boxes, "Lq73Boxes_IsWatching");
  if (start == NULL || watching == NULL || entry(boxes, "Lq73Boxes_Stop") == NULL) return 2;

  result("start", start(LQ73_BOXES_DISMISS, onBox, gBoxSeen));
  result("watching", watching());
  if (!failingCall("first", watching)) return 2;
  if (!failingCall("again", watching)) return 2;
  /* The host lets go of the DLL with the watch on: the DLL stays, and so
   * does the watch. */
  FreeLibrary(boxes);
  result("boxes loaded", GetModuleHandleW(L"UvcLq73Boxes.dll") != NULL);
  if (!failingCall("after FreeLibrary", watching)) return 2;
  return 0;
}

#endif
