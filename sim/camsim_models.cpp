// camsim_models.cpp - the model table of the public header, as a camera
// sees it: selector, USB identity and model code.
#include "camsim_models.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "UvcLq73.h"

namespace {

const CamSimModel kModels[] = {
    {LQ73_MODEL_A998, LQ73_VENDOR_ID, LQ73_PRODUCT_A998, LQ73_CODE_1},
    {LQ73_MODEL_6688, LQ73_VENDOR_ID, LQ73_PRODUCT_6688, LQ73_CODE_2},
    {LQ73_MODEL_8866, LQ73_VENDOR_ID, LQ73_PRODUCT_8866, LQ73_CODE_3},
    {LQ73_MODEL_3322, LQ73_VENDOR_ID, LQ73_PRODUCT_3322, LQ73_CODE_4},
    {LQ73_MODEL_2233, LQ73_VENDOR_ID, LQ73_PRODUCT_2233, LQ73_CODE_2},
    {LQ73_MODEL_8899, LQ73_VENDOR_ID, LQ73_PRODUCT_8899, LQ73_CODE_5},
    {LQ73_MODEL_8003, LQ73_VENDOR_ID, LQ73_PRODUCT_8003, LQ73_CODE_6},
    {LQ73_MODEL_9988, LQ73_VENDOR_ID, LQ73_PRODUCT_9988, LQ73_CODE_1},
    {LQ73_MODEL_0101, LQ73_VENDOR_ID, LQ73_PRODUCT_0101, LQ73_CODE_7},
    {LQ73_MODEL_0202, LQ73_VENDOR_ID, LQ73_PRODUCT_0202, LQ73_CODE_8},
    {LQ73_MODEL_0303, LQ73_VENDOR_ID, LQ73_PRODUCT_0303, LQ73_CODE_9},
    {LQ73_MODEL_0404, LQ73_VENDOR_ID, LQ73_PRODUCT_0404, LQ73_CODE_10},
    {LQ73_MODEL_0505, LQ73_VENDOR_ID, LQ73_PRODUCT_0505, LQ73_CODE_11},
};
constexpr unsigned kDefault = 3;  // LQ40, selector 0x3322

}  // namespace

extern "C" int camsim_find_model(const char *name, CamSimModel *model) {
  char *end = nullptr;
  unsigned long selector = strtoul(name, &end, 16);
  bool bySelector = (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) && *end == '\0';
  for (const CamSimModel &m : kModels) {
    if (bySelector ? m.selector == selector : _stricmp(name, m.code) == 0) {
      *model = m;
      return 1;
    }
  }
  return 0;
}

extern "C" CamSimModel camsim_environment_model(void) {
  char name[16];
  DWORD n = GetEnvironmentVariableA("CAMSIM_MODEL", name, sizeof name);
  CamSimModel model;
  if (n > 0 && n < sizeof name && camsim_find_model(name, &model)) return model;
  if (n > 0) OutputDebugStringA("camsim: CAMSIM_MODEL names no model; the camera is LQ40\n");
  return kModels[kDefault];
}
