// open: Lq73_OpenDevice and Lq73_CloseDevice against the bare load, open,
// close and free of cam_interface.dll.
#include <cwchar>

#include "common/library_state.h"
#include "harness.h"

namespace uvclq73::bench {

using uvclq73::lib::CamCloseDeviceFn;
using uvclq73::lib::CamDeviceIOCtrlFn;
using uvclq73::lib::CamOpenDeviceFn;

void Bench::openClose() {
  progress("open and close");
  ensureLoaded();
  std::wstring libraryCam;
  auto libSide = [&] {
    check(lib.OpenDevice(kUsbId) == 1, "OpenDevice");
    check(lib.CloseDevice() == 1, "CloseDevice");
  };
  auto bareSide = [&] {
    HMODULE m = LoadLibraryW(L"cam_interface.dll");
    auto open = reinterpret_cast<CamOpenDeviceFn>(
        reinterpret_cast<void *>(GetProcAddress(m, "Cam_OpenDevice")));
    int32_t h = open(0x04F2, 0xA002, 0);
    auto close = reinterpret_cast<CamCloseDeviceFn>(
        reinterpret_cast<void *>(GetProcAddress(m, "Cam_CloseDevice")));
    close(h);
    FreeLibrary(m);
    check(h != -1, "bare open");
  };
  // Both sides must load the same file.
  {
    lib.OpenDevice(kUsbId);
    wchar_t a[MAX_PATH] = {}, b[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"cam_interface.dll"), a, MAX_PATH);
    lib.CloseDevice();
    HMODULE m = LoadLibraryW(L"cam_interface.dll");
    GetModuleFileNameW(m, b, MAX_PATH);
    FreeLibrary(m);
    if (_wcsicmp(a, b) != 0) fatal("library and bare side load different cam_interface.dll");
  }
  const int n = opt.quick ? 100 : 300;
  Sides s = alternate(opt.trials, n, libSide, bareSide, NoSide{}, NoPrep{});
  ratioFigure("open_close.Lq73_OpenDevice+Lq73_CloseDevice", s, n, "open and close", nullptr);
  attributeLoad(n);
}

// The library loads cam_interface.dll by full path from its own folder
// (after checking the file is there); the bare side by name.
void Bench::attributeLoad(int n) {
  wchar_t path[MAX_PATH];
  HMODULE self = lib.module();
  if (!self) {
    if (!lib.load()) fatal("load: " + lib.error());
    self = lib.module();
  }
  GetModuleFileNameW(self, path, MAX_PATH);
  wcscpy(wcsrchr(path, L'\\') + 1, L"cam_interface.dll");
  volatile DWORD sink = 0;
  Sides s = alternate(
      opt.trials, n,
      [&] {
        HMODULE m = LoadLibraryExW(
            path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        check(m != nullptr, "load by path");
        FreeLibrary(m);
      },
      [&] {
        HMODULE m = LoadLibraryW(L"cam_interface.dll");
        check(m != nullptr, "load by name");
        FreeLibrary(m);
      },
      [&] { sink = sink + GetFileAttributesW(path); }, NoPrep{});
  Figure f;
  f.name = "attribution.load_by_path_vs_by_name";
  f.measured = formatted("%s vs %s = %.3f; GetFileAttributesW %s", duration(median(s.a)).c_str(),
                         duration(median(s.b)).c_str(), s.ratio(), duration(median(s.c)).c_str());
  f.json.num("by_path_us", median(s.a) * 1e6, 2)
      .num("by_name_us", median(s.b) * 1e6, 2)
      .num("ratio", s.ratio(), 4)
      .num("GetFileAttributesW_us", median(s.c) * 1e6, 3)
      .str("what",
           "LoadLibraryExW(full path, DLL_LOAD_DIR|DEFAULT_DIRS) + FreeLibrary vs "
           "LoadLibraryW(name) + FreeLibrary");
  report.add(std::move(f));
}

// The retry note of a failed open, written by the library's own writer
// (linked from its objects) against a bare open/append/close of the same

}  // namespace uvclq73::bench
