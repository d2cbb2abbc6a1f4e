// Opens the default model, prints its hardware serial, closes it.
#include <UvcLq73.h>

#include <cstdio>
#include <string>

int main() {
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  std::string serial;
  for (int32_t i = 0; i < 16; ++i) serial += Lq73_ReadHardWareSN(i);
  std::printf("cpp serial %s\n", serial.c_str());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
