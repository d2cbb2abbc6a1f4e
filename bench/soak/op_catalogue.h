// The soak's operations: one per export of UvcLq73.dll (the rows of
// export_list.h, in their order) and the soak's own, each with its share of
// the draws and what it does. A new export fails the build here until it has
// its weight and its case.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "camsim_control.h"
#include "export_list.h"
#include "lq73_library.h"

namespace uvclq73::bench::soak {

constexpr uint32_t kUsbId = CAMSIM_DEFAULT_USB_ID;  // the simulated camera's default model
constexpr uint32_t kMatchingSelector = LQ73_MODEL_3322;
constexpr const char *kSerial = CAMSIM_DEFAULT_SERIAL;

// clang-format off
enum Op {
#define LQ73_SOAK_OP_(name, function, exported, ret, params) k##name,
  LQ73_EXPORT_LIST(LQ73_SOAK_OP_)
#undef LQ73_SOAK_OP_
  kReload,  // by the driver, with every other host thread held off
  kCameraChange,
  kOpCount
};
// clang-format on

// The report's name of an operation: the export's, or what the soak does.
const char *opName(int op);
// How often it is drawn, relative to the others.
int opWeight(int op);

// What an operation acts on, and where it reports a wrong result.
struct OpContext {
  uvclq73::test::Lq73Library &lib;
  std::mt19937 &rng;
  HWND window;  // the poller's
  std::function<void(const std::string &)> fail;
};

// Runs one operation (kReload is the driver's own); true when it succeeded.
bool performOp(Op op, OpContext &context);

}  // namespace uvclq73::bench::soak
