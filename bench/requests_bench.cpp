// requests: each request export against one bare call of the same request
// through the entry point kept, and against GetProcAddress and the call;
// the pieces of the road.
#include "caminterface/cam_interface.h"
#include "camsim.h"
#include "camsim_control.h"
#include "controls/control_request.h"
#include "harness.h"

namespace uvclq73::bench {

using uvclq73::lib::CamCloseDeviceFn;
using uvclq73::lib::CamDeviceIOCtrlFn;
using uvclq73::lib::CamOpenDeviceFn;

void Bench::requestFigures(const std::string &name, const Sides &s, int iterations,
                           const char *unit) {
  ratioFigure(name, s, iterations, unit, kLookedUp);
  Figure f;
  f.name = name + ".vs_lookup_and_call";
  const double library = median(s.a), lookedUp = median(s.c);
  f.measured = formatted("%s vs %s = %.3f", duration(library).c_str(), duration(lookedUp).c_str(),
                         library / lookedUp);
  f.json.num("library_us", library * 1e6, 4)
      .num("lookup_and_call_us", lookedUp * 1e6, 4)
      .num("ratio", library / lookedUp, 4)
      .str("per", unit);
  report.add(std::move(f));
}

void Bench::requests() {
  progress("request cost");
  ensureLoaded();
  if (lib.OpenDevice(kUsbId) != 1) fatal("Lq73_OpenDevice failed");
  HMODULE cam = GetModuleHandleW(L"cam_interface.dll");
  if (!cam) fatal("cam_interface.dll not loaded after open");
  auto proc = [&](const char *name) { return reinterpret_cast<void *>(GetProcAddress(cam, name)); };
  auto cachedIoctl = reinterpret_cast<CamDeviceIOCtrlFn>(proc("Cam_DeviceIOCtrl"));
  auto open = reinterpret_cast<CamOpenDeviceFn>(proc("Cam_OpenDevice"));
  auto close = reinterpret_cast<CamCloseDeviceFn>(proc("Cam_CloseDevice"));
  if (!cachedIoctl || !open || !close) fatal("sim lacks an entry point");
  // The bare side's own handle, as a host without the library would have.
  int32_t h = open(0x04F2, 0xA002, 0);
  if (h == -1) fatal("bare Cam_OpenDevice failed");

  const int n = opt.quick ? 5000 : 20000;
  uint32_t got = 0;
  // Side B, the goal's: the least the work needs, one request through the
  // entry point kept (as the library keeps it while the module is loaded).
  // Side C: the entry point looked up by name at every call as well.
  auto bare = [&](uint32_t code, void *in, uint32_t inSize, void *out, uint32_t outSize) {
    auto fn = reinterpret_cast<CamDeviceIOCtrlFn>(
        reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
    return fn(h, code, in, inSize, out, outSize, &got);
  };

  {
    int32_t level = 0;
    uint8_t page[20];
    Sides s = alternate(
        opt.trials, n, [&] { check(lib.GetLEDValue(&level) == 1, "GetLEDValue"); },
        [&] { check(cachedIoctl(h, 0x1005, nullptr, 0, page, 20, &got) == 1, "0x1005"); },
        [&] { check(bare(0x1005, nullptr, 0, page, 20) == 1, "bare 0x1005"); }, NoPrep{});
    requestSeconds = median(s.a);
    requestFigures("request.Lq73_GetLEDValue", s, n, "call");
  }
  {
    int32_t level = 3;
    Sides s = alternate(
        opt.trials, n, [&] { check(lib.SetLEDValue(3) == 1, "SetLEDValue"); },
        [&] { check(cachedIoctl(h, 0xA002, &level, 4, nullptr, 0, &got) == 1, "0xA002"); },
        [&] { check(bare(0xA002, &level, 4, nullptr, 0) == 1, "bare 0xA002"); }, NoPrep{});
    requestFigures("request.Lq73_SetLEDValue", s, n, "call");
  }
  {
    int32_t value = 0, mode = 0;
    uint8_t record[8];
    Sides s = alternate(
        opt.trials, n, [&] { check(lib.GetExpValue(&value, &mode) == 1, "GetExpValue"); },
        [&] { check(cachedIoctl(h, 0xE027, nullptr, 0, record, 8, &got) == 1, "0xE027"); },
        [&] { check(bare(0xE027, nullptr, 0, record, 8) == 1, "bare 0xE027"); }, NoPrep{});
    requestFigures("request.Lq73_GetExpValue", s, n, "call");
  }
  {
    Sides s = alternate(
        opt.trials, n, [&] { check(lib.TrigSingleAF() == 1, "TrigSingleAF"); },
        [&] { check(cachedIoctl(h, 0xC006, nullptr, 0, nullptr, 0, &got) == 1, "0xC006"); },
        [&] { check(bare(0xC006, nullptr, 0, nullptr, 0) == 1, "bare 0xC006"); }, NoPrep{});
    requestFigures("request.Lq73_TrigSingleAF", s, n, "call");
  }
  {
    const char *serial = CAMSIM_DEFAULT_SERIAL;
    uint8_t record[32];
    const int readouts = n / 16;
    Sides s = alternate(
        opt.trials, readouts,
        [&] {
          for (int i = 0; i < 16; ++i) check(lib.ReadHardWareSN(i) == serial[i], "ReadHardWareSN");
        },
        [&] {
          for (int i = 0; i < 16; ++i)
            check(cachedIoctl(h, 0x1002, nullptr, 0, record, 32, &got) == 1, "0x1002");
        },
        [&] {
          for (int i = 0; i < 16; ++i)
            check(bare(0x1002, nullptr, 0, record, 32) == 1, "bare 0x1002");
        },
        NoPrep{});
    requestFigures("serial.Lq73_ReadHardWareSN_0_15", s, readouts, "16-character readout");
  }

  attributeRequest(cam, h);
  close(h);
  if (lib.CloseDevice() != 1) fatal("Lq73_CloseDevice failed");
  if (uvclq73::sim::interfaceLoaded()) fatal("cam_interface.dll still loaded after close");
}

// the difference to the bare request goes.
void Bench::attributeRequest(HMODULE cam, int32_t h) {
  roadRequest(cam, h);
  const int n = opt.quick ? 20000 : 100000;
  SRWLOCK lock = SRWLOCK_INIT;
  volatile LONG counter = 0;
  volatile uintptr_t sink = 0;
  Sides s = alternate(
      opt.trials, n,
      [&] {
        AcquireSRWLockShared(&lock);
        ReleaseSRWLockShared(&lock);
      },
      [&] {
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      },
      [&] {
        sink = sink + reinterpret_cast<uintptr_t>(
                          reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
      },
      NoPrep{});
  costFigure("attribution.srw_shared_acquire_release", s.a,
             "uncontended AcquireSRWLockShared + ReleaseSRWLockShared");
  costFigure("attribution.interlocked_inc_dec", s.b, "InterlockedIncrement + InterlockedDecrement");
  costFigure("attribution.GetProcAddress_Cam_DeviceIOCtrl", s.c,
             "GetProcAddress in the simulated cam_interface.dll");
}

// The library's request road as linked into this program (no DLL export
// in between), against the bare request with and without the library's
// fence around it: splits the request figures into export call, fence and
// the rest of the road. The linked copy has its own device state, pointed
// at the bare side's camera for the time of the measurement.
void Bench::roadRequest(HMODULE cam, int32_t h) {
  const int n = opt.quick ? 5000 : 20000;
  const uvclq73::lib::ControlRow row{0x1005,
                                     0,
                                     20,
                                     uvclq73::lib::DeviceCheck::Silent,
                                     nullptr,
                                     nullptr,
                                     uvclq73::lib::FailDetail::None};
  uint8_t page[20];
  uint32_t got = 0;
  auto bare = [&] {
    auto fn = reinterpret_cast<CamDeviceIOCtrlFn>(
        reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
    return fn(h, 0x1005, nullptr, 0, page, 20, &got);
  };
  uvclq73::lib::gLibrary.hDevice.store(h);
  {
    uvclq73::lib::caminterface::ChangeLock change;
    if (uvclq73::lib::caminterface::loadInterface() != cam)
      fatal("linked binding loaded another module");
  }
  Sides s = alternate(
      opt.trials, n,
      [&] { check(uvclq73::lib::runControlRequest(row, nullptr, page), "linked request road"); },
      [&] { check(bare() == 1, "bare 0x1005"); },
      [&] {
        uvclq73::lib::caminterface::SharedUse use;
        check(bare() == 1, "fenced bare 0x1005");
      },
      NoPrep{});
  uvclq73::lib::gLibrary.hDevice.store(uvclq73::lib::kNoDevice);
  uvclq73::lib::caminterface::releaseAtUnload();
  Figure f;
  f.name = "attribution.request_road_0x1005";
  f.measured = formatted("road %s, bare %s, bare in the fence %s", duration(median(s.a)).c_str(),
                         duration(median(s.b)).c_str(), duration(median(s.c)).c_str());
  f.json.num("road_us", median(s.a) * 1e6, 4)
      .num("bare_us", median(s.b) * 1e6, 4)
      .num("fenced_bare_us", median(s.c) * 1e6, 4)
      .integer("trials", static_cast<long long>(s.a.size()))
      .str("what",
           "RunControlRequest linked in (no export call) vs GetProcAddress + "
           "Cam_DeviceIOCtrl, bare and inside SharedUse");
  report.add(std::move(f));
}

}  // namespace uvclq73::bench
