// Records exchanged with the camera, byte for byte as it sends them
// (little-endian, no padding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace uvclq73::lib {

#pragma pack(push, 1)

// Current state the camera reports; 20 bytes.
struct DshowPropertyPage {
  uint8_t m_u8Unused0[8];
  uint16_t m_u16ZoomValue;
  uint16_t m_u16AfValue;
  uint8_t m_u8Unused12[4];
  uint8_t m_u8LedValue;  // 0..6 are valid levels
  uint8_t m_u8Unused17;
  uint8_t m_u8UserActiveFlag;
  uint8_t m_u8AfFlag;  // event flags: kAfEventFlag, kAeEventFlag
};

// Exposure value and the camera's mode (1 manual, 0 auto); 8 bytes.
struct ExposureRecord {
  uint32_t u32Value;
  uint32_t u32Mode;
};

// Device ID record; 32 bytes.
struct DeviceIdRecord {
  uint8_t m_u8ModelCode[4];
  uint8_t m_u8Unused4[12];
  uint8_t m_u8HardwareSerial[16];
};

#pragma pack(pop)

constexpr uint8_t kAeEventFlag = 0x01;
constexpr uint8_t kAfEventFlag = 0x04;

static_assert(sizeof(DshowPropertyPage) == 20);
static_assert(offsetof(DshowPropertyPage, m_u16ZoomValue) == 8);
static_assert(offsetof(DshowPropertyPage, m_u16AfValue) == 10);
static_assert(offsetof(DshowPropertyPage, m_u8LedValue) == 16);
static_assert(offsetof(DshowPropertyPage, m_u8UserActiveFlag) == 18);
static_assert(offsetof(DshowPropertyPage, m_u8AfFlag) == 19);

static_assert(sizeof(ExposureRecord) == 8);
static_assert(offsetof(ExposureRecord, u32Value) == 0);
static_assert(offsetof(ExposureRecord, u32Mode) == 4);

static_assert(sizeof(DeviceIdRecord) == 32);
static_assert(offsetof(DeviceIdRecord, m_u8ModelCode) == 0);
static_assert(offsetof(DeviceIdRecord, m_u8HardwareSerial) == 16);

}  // namespace uvclq73::lib
