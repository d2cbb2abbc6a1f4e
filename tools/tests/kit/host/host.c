/* Opens the default model, prints its hardware serial, closes it. */
#include <stdio.h>

#include <UvcLq73.h>

int main(void) {
  char serial[17];
  int i;
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
  serial[16] = '\0';
  printf("c serial %s\n", serial);
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
