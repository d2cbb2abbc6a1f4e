// camsim_models.h - the camera models the simulated camera can be: each
// answers Cam_OpenDevice for its USB identity and carries its model code.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CamSimModel {
  uint32_t selector; /* LQ73_MODEL_* of the model */
  uint32_t vendorId, productId;
  char code[5]; /* the record's first four bytes, zero-terminated */
} CamSimModel;

/* Finds a model by its code ("LQ40", any case; a code of two selectors
 * names the first in the table) or its selector ("0x9988"). 0 when there is
 * no such model. */
int camsimFindModel(const char *name, CamSimModel *model);

/* The model CAMSIM_MODEL names, or LQ40 (selector 0x3322) when it is unset
 * or names none. */
CamSimModel camsimEnvironmentModel(void);

#ifdef __cplusplus
}
#endif
