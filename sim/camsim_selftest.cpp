// camsim_selftest.cpp - loads the simulated cam_interface.dll the way the
// library does and checks the entry points, the strict request checks, the
// scripting and the log. Run by hand under Wine; not part of the suite.
#include <cstdio>
#include <cstring>
#include <string>

#include "camsim_control.h"

namespace {

typedef int32_t(__cdecl *OpenFn)(uint32_t, uint32_t, int32_t);
typedef int32_t(__cdecl *ResetFn)(uint32_t, uint32_t);
typedef int32_t(__cdecl *IoctlFn)(int32_t, uint32_t, void *, uint32_t, void *, uint32_t,
                                  uint32_t *);
typedef int32_t(__cdecl *CloseFn)(int32_t);

int failures;

void check(bool ok, const char *what, long got = 0) {
  if (!ok) {
    ++failures;
    printf("FAIL: %s (got %ld)\n", what, got);
  }
}

struct Api {
  HMODULE dll;
  OpenFn open;
  ResetFn reset;
  IoctlFn ioctl;
  CloseFn close;
};

Api load(const wchar_t *path) {
  Api a = {};
  a.dll = LoadLibraryW(path);
  if (a.dll) {
    a.open =
        reinterpret_cast<OpenFn>(reinterpret_cast<void *>(GetProcAddress(a.dll, "Cam_OpenDevice")));
    a.reset = reinterpret_cast<ResetFn>(
        reinterpret_cast<void *>(GetProcAddress(a.dll, "Cam_ResetDevice")));
    a.ioctl = reinterpret_cast<IoctlFn>(
        reinterpret_cast<void *>(GetProcAddress(a.dll, "Cam_DeviceIOCtrl")));
    a.close = reinterpret_cast<CloseFn>(
        reinterpret_cast<void *>(GetProcAddress(a.dll, "Cam_CloseDevice")));
  }
  return a;
}

std::wstring exeDir() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

void checkRequests(const Api &a, int32_t h) {
  uint8_t in[8] = {7, 0, 0, 0, 0, 0, 0, 0}, out[32];
  uint32_t n = 0;
  struct Case {
    const char *what;
    int32_t handle;
    uint32_t code;
    bool in;
    uint32_t inSize;
    bool out;
    uint32_t outSize;
    bool count;
    uint32_t err;  // 0: must succeed
  } cases[] = {
      {"device id", h, 0x1002, false, 0, true, 32, true, 0},
      {"page", h, 0x1005, false, 0, true, 20, true, 0},
      {"set led", h, 0xA002, true, 4, false, 0, true, 0},
      {"get standby", h, 0xA003, false, 0, true, 4, true, 0},
      {"set standby", h, 0xA004, true, 4, false, 0, true, 0},
      {"af", h, 0xC006, false, 0, false, 0, true, 0},
      {"sensor state", h, 0xC00C, true, 1, false, 0, true, 0},
      {"open sensor", h, 0xD001, false, 0, false, 0, true, 0},
      {"close sensor", h, 0xD002, false, 0, false, 0, true, 0},
      {"setting", h, 0xE014, true, 1, false, 0, true, 0},
      {"set exposure", h, 0xE026, true, 8, false, 0, true, 0},
      {"get exposure", h, 0xE027, false, 0, true, 8, true, 0},
      {"bad handle", h + 1, 0x1005, false, 0, true, 20, true, 6},
      {"handle -1", -1, 0x1005, false, 0, true, 20, true, 6},
      {"unknown code", h, 0x1003, false, 0, true, 20, true, 50},
      {"page 19 bytes", h, 0x1005, false, 0, true, 19, true, 87},
      {"page null out", h, 0x1005, false, 0, false, 20, true, 87},
      {"led 1 byte", h, 0xA002, true, 1, false, 0, true, 87},
      {"in without size", h, 0xC006, true, 0, false, 0, true, 87},
      {"out without size", h, 0xC006, false, 0, true, 0, true, 87},
      {"no count", h, 0xC006, false, 0, false, 0, false, 87},
  };
  for (const Case &c : cases) {
    camsim::clearCalls();
    SetLastError(0xDEAD);
    int32_t r = a.ioctl(c.handle, c.code, c.in ? in : nullptr, c.inSize, c.out ? out : nullptr,
                        c.outSize, c.count ? &n : nullptr);
    DWORD err = GetLastError();
    std::vector<camsim::Call> log = camsim::calls();
    std::string w = c.what;
    if (c.err == 0) {
      check(r != 0, (w + ": succeeds").c_str(), long(err));
      check(n == c.outSize, (w + ": bytes returned").c_str(), long(n));
    } else {
      check(r == 0 && err == c.err, (w + ": refused").c_str(), long(err));
    }
    check(log.size() == 1 && log[0].code == c.code && log[0].inSize == c.inSize &&
              log[0].outSize == c.outSize && log[0].countNull == !c.count &&
              log[0].inNull == !c.in && log[0].lastError == c.err &&
              log[0].result == (c.err ? 0 : 1),
          (w + ": logged").c_str(), long(log.size()));
  }
}

struct DelayedArgs {
  IoctlFn ioctl;
  int32_t h;
};

DWORD WINAPI delayedAf(void *p) {
  DelayedArgs *x = static_cast<DelayedArgs *>(p);
  uint32_t n;
  return DWORD(x->ioctl(x->h, 0xC006, nullptr, 0, nullptr, 0, &n));
}

void checkReplies(const Api &a, int32_t h) {
  camsim::reset();
  int32_t h2 = a.open(0x04F2, 0xA002, 0);
  uint8_t rec[32], page[20], exp[8];
  uint32_t n;
  check(a.ioctl(h2, 0x1002, nullptr, 0, rec, 32, &n) && memcmp(rec, "LQ40", 4) == 0 &&
            memcmp(rec + 16, CAMSIM_DEFAULT_SERIAL, 16) == 0,
        "device id record");
  check(a.ioctl(h2, 0x1005, nullptr, 0, page, 20, &n) && page[8] == 100 && page[10] == 50 &&
            page[16] == 0 && page[18] == 1 && page[19] == 0 && page[0] != 0 && page[17] != 0,
        "default page");
  int32_t led = 0x105;
  check(a.ioctl(h2, 0xA002, &led, 4, nullptr, 0, &n) && camsim::state().ledLevel == 0x105 &&
            camsim::page().led == 5,
        "led sets level and page byte");
  uint8_t e[8] = {0x34, 0x12, 0, 0, 0, 0, 0, 0};
  check(a.ioctl(h2, 0xE026, e, 8, nullptr, 0, &n) && a.ioctl(h2, 0xE027, nullptr, 0, exp, 8, &n) &&
            memcmp(e, exp, 8) == 0,
        "exposure round trip");

  camsim::refuse(0xA003, 31, 1);
  uint32_t t = 0;
  check(!a.ioctl(h2, 0xA003, nullptr, 0, &t, 4, &n) && GetLastError() == 31, "scripted refusal");
  check(a.ioctl(h2, 0xA003, nullptr, 0, &t, 4, &n) && t == 30, "refusal count runs out");
  camsim::refuse(0xFFFFFFFF, 0, -1);
  check(!a.ioctl(h2, 0xD001, nullptr, 0, nullptr, 0, &n) &&
            !a.ioctl(h2, 0xD002, nullptr, 0, nullptr, 0, &n),
        "refuse everything, last-error 0");
  camsim::clearRefusal();

  camsim::shortReply(0x1002, 4);
  memset(rec, 0xEE, sizeof rec);
  check(a.ioctl(h2, 0x1002, nullptr, 0, rec, 32, &n) && n == 4 && rec[3] == '0' && rec[4] == 0xEE,
        "short reply", long(n));
  camsim::shortReply(0, 0);

  // Lively: place the clock at step 4 (focus event) and step 6 (exposure).
  camsim::setLively(true);
  {
    camsim::Guard g;
    camsim::state().livelyStartTick = GetTickCount() - 4 * 700 - 300;
  }
  a.ioctl(h2, 0x1005, nullptr, 0, page, 20, &n);
  check(page[19] == 4 && page[8] == 200 && page[16] == 1, "lively step 4", page[8]);
  {
    camsim::Guard g;
    camsim::state().livelyStartTick = GetTickCount() - 6 * 700 - 300;
  }
  a.ioctl(h2, 0x1005, nullptr, 0, page, 20, &n);
  a.ioctl(h2, 0xE027, nullptr, 0, exp, 8, &n);
  check(page[19] == 1 && exp[0] == 300 % 256 && exp[1] == 300 / 256, "lively step 6");
  camsim::setLively(false);

  camsim::setFaults(12345, 1000, 1000, 1000, 0);
  check(!a.ioctl(h2, 0xC006, nullptr, 0, nullptr, 0, &n) && a.open(0x04F2, 0xA002, 0) == -1 &&
            a.reset(0x04F2, 0xA002) == 0 && camsim::state().faultsInjected == 3,
        "faults at 1000 permille");
  camsim::setFaults(0, 0, 0, 0, 0);

  // The lock must be free while a request sleeps.
  camsim::setDelay(300);
  DelayedArgs args = {a.ioctl, h2};
  HANDLE th = CreateThread(nullptr, 0, delayedAf, &args, 0, nullptr);
  while (camsim::state().inside == 0) Sleep(1);
  camsim::setDelay(0);  // takes the lock
  WaitForSingleObject(th, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(th, &code);
  CloseHandle(th);
  check(code == 1 && camsim::state().inside == 0, "delayed request");

  check(a.close(h2) == 1, "close second handle");
  (void)h;
}

void checkVariants(const std::wstring &dir) {
  struct Variant {
    const wchar_t *sub;
    int missing;  // 0 open, 1 reset, 2 ioctl, 3 close
  } variants[] = {{L"no-open", 0}, {L"no-reset", 1}, {L"no-ioctl", 2}, {L"no-close", 3}};
  for (const Variant &v : variants) {
    std::wstring path = dir + L"..\\variants\\" + v.sub + L"\\cam_interface.dll";
    Api a = load(path.c_str());
    bool present[4] = {a.open != nullptr, a.reset != nullptr, a.ioctl != nullptr,
                       a.close != nullptr};
    bool ok = a.dll != nullptr;
    for (int i = 0; i < 4; ++i) ok = ok && present[i] == (i != v.missing);
    char what[64];
    snprintf(what, sizeof what, "variant %ls", v.sub);
    check(ok, what);
    if (a.dll) FreeLibrary(a.dll);
  }
}

}  // namespace

int main() {
  camsim::reset();
  uint32_t attaches = camsim::state().attaches;
  Api a = load(L"cam_interface.dll");
  check(a.dll && a.open && a.reset && a.ioctl && a.close, "entry points");
  if (!a.dll) return 1;
  check(camsim::state().attaches == attaches + 1, "attach counted");
  check(camsim::interfaceLoaded(), "interface loaded");

  camsim::failNextOpens(1);
  check(a.open(0x04F2, 0xA002, 0) == -1 && GetLastError() == 1167, "scripted open failure");
  int32_t h = a.open(0x04F2, 0xA002, 0);
  check(h == CAMSIM_FIRST_HANDLE, "first handle", h);
  check(a.reset(0x04F2, 0xA002) == 1, "reset");
  std::vector<camsim::Call> opens = camsim::calls(CAMSIM_CALL_OPEN);
  check(opens.size() == 2 && opens[1].arg0 == 0x04F2 && opens[1].arg1 == 0xA002 &&
            opens[1].arg2 == 0 && opens[1].result == h && opens[0].result == -1,
        "open log", long(opens.size()));

  checkRequests(a, h);
  camsim::clearCalls();
  check(a.close(h) == 1 && a.close(h) == 0 && GetLastError() == 6, "close once");
  check(camsim::calls(CAMSIM_CALL_CLOSE).size() == 2, "close log");

  // Handle table full: the oldest handle is dropped.
  int32_t first = a.open(0, 0, 0);
  for (unsigned i = 0; i < CAMSIM_MAX_OPEN_HANDLES; ++i) a.open(0, 0, 0);
  check(a.close(first) == 0 && a.close(first + 1) == 1, "oldest dropped");

  checkReplies(a, h);
  check(camsim::ioctls(0x1005).size() == 3, "ioctls by code");

  uint32_t detaches = camsim::state().detaches;
  FreeLibrary(a.dll);
  check(!camsim::interfaceLoaded(), "interface unloaded");
  check(camsim::state().detaches == detaches + 1 && camsim::state().detachWhileInside == 0,
        "detach counted");

  checkVariants(exeDir());
  printf("%s: %d failure(s)\n", failures ? "FAILED" : "ok", failures);
  return failures ? 1 : 0;
}
