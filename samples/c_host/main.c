/* Opens a camera by its model, prints its hardware serial, LED level and
 * exposure, and closes it. When a call fails, the library has already shown
 * why in its "ERROR!!" box; with --unattended (a service, a test rig) the
 * box is reported on stderr instead and dismissed at once
 * (UvcLq73Boxes.h), so that the call returns without anybody clicking. */
#include <UvcLq73.h>
#include <UvcLq73Boxes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void LQ73_BOXES_API reportBox(const wchar_t *text, const wchar_t *caption, uint32_t threadId,
                                     void *context) {
  (void)context;
  fwprintf(stderr, L"c_host: %ls on thread %lu: %ls\n", caption, (unsigned long)threadId, text);
}

int main(int argc, char **argv) {
  int first = 1;
  int32_t model = LQ73_MODEL_3322; /* the model the kit's simulated camera plays */
  char serial[17];
  int32_t led = 0, exposure = 0, mode = 0;
  int i;

  if (argc > first && strcmp(argv[first], "--unattended") == 0) {
    Lq73Boxes_Start(LQ73_BOXES_DISMISS, reportBox, NULL);
    ++first;
  }
  /* A model selector such as 0x3322. */
  if (argc > first) model = (int32_t)strtol(argv[first], NULL, 0);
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
