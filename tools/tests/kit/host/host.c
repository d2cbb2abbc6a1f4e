/* Links every export through the kit's import library, then opens the
 * default model and prints its hardware serial and user-active flag. */
#include <UvcLq73.h>
#include <stdio.h>

#include "../bound_exports.h"

/* The exposure modes by name, as Lq73_GetExpValue and Lq73_SetExpValue
 * number them for a host. */
typedef char
    ExposureModesAreTheHosts[LQ73_EXPOSURE_MANUAL == 1 && LQ73_EXPOSURE_AUTO == 2 ? 1 : -1];

int main(void) {
  char serial[17];
  int i, bound = boundExports();
  if (bound != LQ73_EXPORT_COUNT) {
    printf("c bound %d of %d exports\n", bound, LQ73_EXPORT_COUNT);
    return 1;
  }
  if (Lq73_OpenVorixDevice(LQ73_MODEL_3322) != 1) return 1;
  for (i = 0; i < 16; ++i) serial[i] = Lq73_ReadHardWareSN((int32_t)i);
  serial[16] = '\0';
  printf("c serial %s user-active %u\n", serial, (unsigned)UserActiveCheck());
  return Lq73_CloseDevice() == 1 ? 0 : 1;
}
