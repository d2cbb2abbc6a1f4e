// An MSVC-ABI C++ host: the header as C++ meets it, through UvcLq73.lib.
// Opens the default model, prints its hardware serial and LED level, and
// closes the camera when the guard goes out of scope. No C++ runtime: no
// exceptions, no RTTI, no static objects; printf of msvcrt.dll and
// ExitProcess of kernel32.dll are the only functions outside the library.
#include <UvcLq73.h>

extern "C" {
__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
}

namespace {

class Camera {
 public:
  explicit Camera(uint32_t selector) : open_(Lq73_OpenVorixDevice(selector) == 1) {}
  ~Camera() {
    if (open_) Lq73_CloseDevice();
  }
  Camera(const Camera &) = delete;
  Camera &operator=(const Camera &) = delete;

  bool open() const { return open_; }
  bool close() {
    bool closed = open_ && Lq73_CloseDevice() == 1;
    open_ = false;
    return closed;
  }
  template <int N>
  void readSerial(char (&serial)[N]) const {
    static_assert(N == 17, "a serial is 16 characters");
    for (int i = 0; i < N - 1; ++i) serial[i] = Lq73_ReadHardWareSN(i);
    serial[N - 1] = '\0';
  }

 private:
  bool open_;
};

unsigned run() {
  Camera camera(LQ73_MODEL_3322);
  if (!camera.open()) return 1;
  char serial[17];
  camera.readSerial(serial);
  int32_t led = -1;
  if (Lq73_GetLEDValue(&led) != 1) return 1;
  printf("msvc cpp serial %s led %d\n", serial, static_cast<int>(led));
  return camera.close() ? 0 : 1;
}

}  // namespace

extern "C" void __cdecl host_entry() { ExitProcess(run()); }
