// Opens the default model, prints its hardware serial and LED level, closes
// it: the header and the import library as a C++ program meets them.
#include <UvcLq73.h>

#include <cstdio>
#include <string>

int main() {
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  std::string serial;
  for (int32_t i = 0; i < 16; ++i) serial += Lq73_ReadHardWareSN(i);
  int32_t led = -1;
  if (Lq73_GetLEDValue(&led) != 1) return 1;
  std::printf("cpp serial %s led %d\n", serial.c_str(), static_cast<int>(led));
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
