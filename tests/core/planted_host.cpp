// A host started by the planted-library test: UvcLq73.dll sits beside it
// without cam_interface.dll, and its working directory holds a planted
// cam_interface.dll that must never be loaded. Prints what happened:
//   result=<Lq73_OpenDevice result>
//   box=<text of each box>
//   attaches=<DLL_PROCESS_ATTACH count of cam_interface.dll in this process>
#include <windows.h>

#include <cstdio>

#include "UvcLq73.h"
#include "box_observer.h"
#include "camsim_control.h"
#include "test_paths.h"

int main() {
  uvclq73::test::BoxObserver boxes;
  int32_t result = Lq73_OpenDevice(CAMSIM_DEFAULT_USB_ID);
  std::printf("result=%d\n", result);
  for (const std::wstring &text : boxes.take())
    std::printf("box=%s\n", uvclq73::test::narrow(text).c_str());
  std::printf("attaches=%u\n", uvclq73::sim::state().attaches);
  std::printf("loaded=%d\n", GetModuleHandleW(L"cam_interface.dll") != nullptr);
  std::fflush(stdout);
  return 0;
}
