/* Opens a camera by its model, prints its hardware serial, LED level and
 * exposure, and closes it. When a call fails, the library has already shown
 * why in its "ERROR!!" box. */
#include <UvcLq73.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  /* A model selector such as 0x3322, the model the kit's simulated camera
   * plays unless told otherwise. */
  int32_t model = argc > 1 ? (int32_t)strtol(argv[1], NULL, 0) : LQ73_MODEL_3322;
  char serial[17];
  int32_t led = 0, exposure = 0, mode = 0;
  int i;

  if (Lq73_OpenVorixDevice(model) != 1) {
    fprintf(stderr, "c_host: no camera of model 0x%04X\n", (unsigned)model);
    return 1;
  }
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN(i);
  serial[16] = '\0';
  printf("serial %s\n", serial);
  if (Lq73_GetLEDValue(&led) == 1) printf("led %d\n", (int)led);
  if (Lq73_GetExpValue(&exposure, &mode) == 1)
    printf("exposure %d (%s)\n", (int)exposure, mode == LQ73_EXPOSURE_AUTO ? "auto" : "manual");
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
