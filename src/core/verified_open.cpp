// Open by model selector, checked against the camera's device ID record, and
// the hardware serial read from the same record.
#include <cwchar>

#include "UvcLq73.h"
#include "controls/control_codes.h"
#include "controls/control_request.h"
#include "controls/records.h"
#include "core/device_open.h"
#include "diag/diagnostics.h"

namespace lq73 {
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
    {LQ73_MODEL_A998, LQ73_PRODUCT_A998, LQ73_WIDE(LQ73_CODE_1)},
    {LQ73_MODEL_6688, LQ73_PRODUCT_6688, LQ73_WIDE(LQ73_CODE_2)},
    {LQ73_MODEL_8866, LQ73_PRODUCT_8866, LQ73_WIDE(LQ73_CODE_3)},
    {LQ73_MODEL_3322, LQ73_PRODUCT_3322, LQ73_WIDE(LQ73_CODE_4)},
    {LQ73_MODEL_2233, LQ73_PRODUCT_2233, LQ73_WIDE(LQ73_CODE_2)},
    {LQ73_MODEL_8899, LQ73_PRODUCT_8899, LQ73_WIDE(LQ73_CODE_5)},
    {LQ73_MODEL_8003, LQ73_PRODUCT_8003, LQ73_WIDE(LQ73_CODE_6)},
    {LQ73_MODEL_9988, LQ73_PRODUCT_9988, LQ73_WIDE(LQ73_CODE_1)},
    {LQ73_MODEL_0101, LQ73_PRODUCT_0101, LQ73_WIDE(LQ73_CODE_7)},
    {LQ73_MODEL_0202, LQ73_PRODUCT_0202, LQ73_WIDE(LQ73_CODE_8)},
    {LQ73_MODEL_0303, LQ73_PRODUCT_0303, LQ73_WIDE(LQ73_CODE_9)},
    {LQ73_MODEL_0404, LQ73_PRODUCT_0404, LQ73_WIDE(LQ73_CODE_10)},
    {LQ73_MODEL_0505, LQ73_PRODUCT_0505, LQ73_WIDE(LQ73_CODE_11)},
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
}  // namespace lq73

using namespace lq73;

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

  if (!LoadInterfaceForOpen()) return 0;
  if (!OpenWithRetry(kModelVendorId, productId)) return 0;

  DeviceIdRecord DevID = {};
  if (!RunControlRequest(kVerifyDeviceIdRow, nullptr, &DevID)) return 0;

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
  if (!RunControlRequest(kSerialDeviceIdRow, nullptr, &DevID)) return kSerialUnreadable;
  if (index < 0 || index >= kSerialLength) return kSerialUnreadable;
  return static_cast<char>(DevID.m_u8HardwareSerial[index]);
}
