// camsim_models.cpp - the model table of the public header, as a camera
// sees it: selector, USB identity and model code.
#include "camsim_models.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "UvcLq73.h"

namespace {

const CamSimModel kModels[] = {
#define CAMSIM_MODEL_ROW(selector, product, code) {selector, LQ73_VENDOR_ID, product, code},
    LQ73_MODEL_LIST(CAMSIM_MODEL_ROW)
#undef CAMSIM_MODEL_ROW
};
constexpr uint32_t kDefaultSelector = LQ73_MODEL_3322;  // LQ40

}  // namespace

extern "C" int camsimFindModel(const char *name, CamSimModel *model) {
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

extern "C" CamSimModel camsimEnvironmentModel(void) {
  char name[16];
  DWORD n = GetEnvironmentVariableA("CAMSIM_MODEL", name, sizeof name);
  CamSimModel model;
  if (n > 0 && n < sizeof name && camsimFindModel(name, &model)) return model;
  if (n > 0) OutputDebugStringA("camsim: CAMSIM_MODEL names no model; the camera is LQ40\n");
  for (const CamSimModel &m : kModels)
    if (m.selector == kDefaultSelector) return m;
  return kModels[0];
}
