/* bound_exports.h - for the kit's C hosts: counts the exports the loader
 * bound. Taking each address makes the link resolve every import, the
 * decorated _UserActiveCheck@0 included; the loader then binds them all. The
 * hosts know only the installed kit; the list comes from the source tree. */
#ifndef LQ73_KIT_BOUND_EXPORTS_H
#define LQ73_KIT_BOUND_EXPORTS_H

#include <UvcLq73.h>

#include "../../../src/export_list.h"

typedef void(__stdcall *Lq73AnyFunction)(void);

#define LQ73_KIT_ADDRESS_(name, function, exported, ret, params, args, bridge) \
  (Lq73AnyFunction)(function),

static int boundExports(void) {
  const Lq73AnyFunction exports[] = {LQ73_EXPORT_LIST(LQ73_KIT_ADDRESS_)};
  int bound = 0;
  unsigned i;
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i)
    if (exports[i] != 0) ++bound;
  return bound;
}

#endif
