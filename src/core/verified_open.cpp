// Open by model selector, checked against the camera's device ID record, and
// the hardware serial read from the same record.
#include <cwchar>

#include "UvcLq73.h"
#include "controls/control_codes.h"
#include "controls/control_request.h"
#include "controls/records.h"
#include "core/device_open.h"
#include "diag/diagnostics.h"

namespace uvclq73::lib {
namespace {

// szSN, despite its name, holds the model code the camera's device ID record
// must begin with, not a serial number.
constexpr unsigned kExpectedCodeUnits = 15;
constexpr unsigned kComparedUnits = 4;
constexpr uint16_t kModelVendorId = LQ73_VENDOR_ID;

struct ModelRow {
  uint32_t selector;
  uint16_t productId;
  const wchar_t *modelCode;
};

#define LQ73_WIDE_(s) L##s
#define LQ73_WIDE(s)  LQ73_WIDE_(s)

// Searched in order; the first equal selector wins.
constexpr ModelRow kModels[] = {
#define LQ73_MODEL_ROW(selector, product, code) {selector, product, LQ73_WIDE(code)},
    LQ73_MODEL_LIST(LQ73_MODEL_ROW)
#undef LQ73_MODEL_ROW
};
constexpr const wchar_t *kDefaultModelCode = LQ73_WIDE(LQ73_CODE_DEFAULT);

// Verified open: the camera was just opened, so there is no device check,
// and both a missing entry point and a refusal read as "no serial".
// clang-format off
constexpr ControlRow kVerifyDeviceIdRow{CAM_IOCTL_GET_DEVICE_ID, 0, sizeof(DeviceIdRecord),
                                        DeviceCheck::None, L"NG: Cannot get device SN",
                                        L"NG: Cannot get device SN", FailDetail::None};
// Serial readout: never a box; the request itself decides about the handle.
constexpr ControlRow kSerialDeviceIdRow{CAM_IOCTL_GET_DEVICE_ID, 0, sizeof(DeviceIdRecord),
                                        DeviceCheck::None, nullptr, nullptr, FailDetail::None};
// clang-format on

constexpr char kSerialUnreadable = 'F';
constexpr int32_t kSerialLength = 16;

}  // namespace
}  // namespace uvclq73::lib

using namespace uvclq73::lib;

extern "C" int32_t LQ73_API Lq73_OpenVorixDevice(uint32_t selector) {
  wchar_t szSN[kExpectedCodeUnits] = {};
  wcsncpy(szSN, kDefaultModelCode, kExpectedCodeUnits - 1);
  uint16_t productId = 0;
  for (const ModelRow &row : kModels) {
    if (row.selector == selector) {
      wcsncpy(szSN, row.modelCode, kExpectedCodeUnits - 1);
      szSN[kExpectedCodeUnits - 1] = L'\0';
      productId = row.productId;
      break;
    }
  }

  if (!loadInterfaceForOpen()) return 0;
  if (!openWithRetry(kModelVendorId, productId)) return 0;

  DeviceIdRecord DevID = {};
  if (!runControlRequest(kVerifyDeviceIdRow, nullptr, &DevID)) return 0;

  bool matches = true;
  for (unsigned i = 0; i < kComparedUnits; ++i)
    if (static_cast<wchar_t>(DevID.m_u8ModelCode[i]) != szSN[i]) matches = false;
  if (matches) return 1;

  Lq73_CloseDevice();
  ShowErrorBox(L"Not a correct SN, make sure the device is specified.");
  return 0;
}

extern "C" char LQ73_API Lq73_ReadHardWareSN(int32_t index) {
  // Cleared at every call, so that a short reply cannot hand out bytes of an
  // earlier one.
  DeviceIdRecord DevID = {};
  if (!runControlRequest(kSerialDeviceIdRow, nullptr, &DevID)) return kSerialUnreadable;
  if (index < 0 || index >= kSerialLength) return kSerialUnreadable;
  return static_cast<char>(DevID.m_u8HardwareSerial[index]);
}
