// What the tests expect of the library, written down once and apart from
// the library's sources so that it stays the reference they check against:
// the texts of its boxes and run-log records, the control codes it sends
// and the simulated camera's default identity.
#pragma once

#include <cstdint>
#include <string>

#include "camsim.h"

namespace uvclq73::test {

// The simulated camera's default model: vendor 0x04F2, product 0xA002.
constexpr uint32_t kUsbId = CAMSIM_DEFAULT_USB_ID;

// Control codes of Cam_DeviceIOCtrl.
constexpr uint32_t kDeviceId = 0x1002;      // device ID record: model code, serial
constexpr uint32_t kReadPage = 0x1005;      // property page: zoom, focus, LED, flags
constexpr uint32_t kSetLed = 0xA002;        // LED level
constexpr uint32_t kTriggerAf = 0xC006;     // one-shot auto-focus
constexpr uint32_t kReadExposure = 0xE027;  // exposure record

// Box texts.
inline const std::wstring kInvalidHandle = L"Invalid device handle";
inline const std::wstring kWrongModel = L"Not a correct SN, make sure the device is specified.";
inline const std::wstring kNoSerial = L"NG: Cannot get device SN";
inline const std::wstring kThreeFailures = L"three failures \uFF0Copen device failed!";
inline const std::wstring kResetRefused = L"NG: ResetDevice";
inline const std::wstring kNoResetEntry = L"NG: GetProcAddress Cam_ResetDevice";
inline const std::wstring kNoOpenEntry = L"cannot access: Cam_OpenDevice";
inline const std::wstring kNoCloseEntry = L"cannot Access: Cam_CloseDevice";
inline const std::wstring kNoInterface = L"cannot load uvc ex dll";

// Run-log records.
inline const std::wstring kRetry = L"can't get device handle, now try to reset it";
inline const std::wstring kNoDllPath = L"can't get Dll path";

}  // namespace uvclq73::test
