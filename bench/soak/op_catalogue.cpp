#include "op_catalogue.h"

#include <iterator>

#include "UvcLq73.h"

namespace uvclq73::bench::soak {
namespace {

// clang-format off
constexpr const char *kNames[] = {
#define LQ73_SOAK_NAME_(name, function, exported, ret, params, args, bridge) #function,
    LQ73_EXPORT_LIST(LQ73_SOAK_NAME_)
#undef LQ73_SOAK_NAME_
    "unload and reload the DLL",
    "camera changes page",
};
// clang-format on
static_assert(std::size(kNames) == kOpCount, "a name per operation");

// How often each operation is drawn: kDefaultWeight, or its row here.
constexpr int kDefaultWeight = 2;
struct OpWeight {
  Op op;
  int weight;
};
constexpr OpWeight kWeights[] = {
    {kOpenDevice, 6},
    {kOpenVorixDevice, 3},
    {kCloseDevice, 4},
    {kGetLEDValue, 3},
    {kSetLEDValue, 3},
    {kSetDetectMsg, 3},
    {kStartThreadToDetectPropChange, 5},
    {kReload, 1},
    {kCameraChange, 3},
};

constexpr int weightOf(int op) {
  for (const OpWeight &w : kWeights)
    if (w.op == op) return w.weight;
  return kDefaultWeight;
}

constexpr bool weightsSound() {
  for (size_t i = 0; i < std::size(kWeights); ++i) {
    if (kWeights[i].weight <= 0) return false;
    for (size_t j = 0; j < i; ++j)
      if (kWeights[j].op == kWeights[i].op) return false;
  }
  return true;
}
static_assert(weightsSound(), "kWeights: each weight positive, each operation once");

}  // namespace

const char *opName(int op) { return kNames[op]; }
int opWeight(int op) { return weightOf(op); }

bool performOp(Op op, OpContext &context) {
  std::mt19937 &rng = context.rng;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  uvclq73::test::Lq73Library &lib = context.lib;
  long ok = 0;
  switch (op) {
    case kOpenDevice: {
      uint32_t id = pick(5) ? kUsbId : (0x04F20000u | (rng() & 0xFFFFu));
      ok = lib.OpenDevice(id);
      break;
    }
    case kOpenVorixDevice: {
      static const uint32_t selectors[] = {LQ73_MODEL_A998, LQ73_MODEL_6688, LQ73_MODEL_2233,
                                           LQ73_MODEL_0505, 0x0102};
      uint32_t s = pick(2) ? kMatchingSelector : selectors[pick(5)];
      ok = lib.OpenVorixDevice(s);
      break;
    }
    case kCloseDevice:
      ok = lib.CloseDevice();
      break;
    case kReadHardWareSN: {
      int index = pick(18) - 1;  // -1..16
      char c = lib.ReadHardWareSN(index);
      ok = c != 'F';
      if (index < 0 || index > 15) {
        if (c != 'F') context.fail("Lq73_ReadHardWareSN out of range did not give 'F'");
      } else if (c != 'F' && c != kSerial[index]) {
        context.fail("Lq73_ReadHardWareSN gave a character not of the serial");
      }
      break;
    }
    case kGetLEDValue: {
      int32_t level = -100;
      if (pick(10) == 0) {
        if (lib.GetLEDValue(nullptr) != 0) context.fail("Lq73_GetLEDValue(NULL) succeeded");
        break;
      }
      ok = lib.GetLEDValue(&level);
      if (ok && (level < 0 || level > 6))
        context.fail("Lq73_GetLEDValue succeeded with a bad level");
      break;
    }
    case kUserActiveCheck: {
      uint8_t flag = lib.UserActiveCheck();
      ok = flag != 0;
      if (flag > 1) context.fail("UserActiveCheck gave a flag the camera never had");
      break;
    }
    case kTrigSingleAF:
      ok = lib.TrigSingleAF();
      break;
    case kSetLEDValue:
      ok = lib.SetLEDValue(pick(8));
      break;
    case kGetExpValue: {
      int32_t value = 0, mode = -100;
      if (pick(10) == 0) {
        if (lib.GetExpValue(&value, nullptr) != 0)
          context.fail("Lq73_GetExpValue(.., NULL) succeeded");
        break;
      }
      ok = lib.GetExpValue(&value, &mode);
      if (ok && mode != 1 && mode != 2 && mode != -100)
        context.fail("Lq73_GetExpValue gave a host mode other than 1 or 2");
      break;
    }
    case kSetExpValue: {
      static const int32_t modes[] = {1, 2, 0, 7};
      ok = lib.SetExpValue(pick(2000), modes[pick(4)]);
      break;
    }
    case kOpenSensor:
      ok = lib.OpenSensor();
      break;
    case kCloseSensor:
      ok = lib.CloseSensor();
      break;
    case kStandbySensor:
      ok = lib.StandbySensor();
      break;
    case kResumeSensor:
      ok = lib.ResumeSensor();
      break;
    case kGetSensorStandbyTime:
      ok = lib.GetSensorStandbyTime() != 0;
      break;
    case kSetSensorStandbyTime:
      ok = lib.SetSensorStandbyTime(1 + rng() % 600);
      break;
    case kSetSensorSetting:
      ok = lib.SetSensorSetting(pick(11) - 1);
      break;
    case kSetDetectMsg: {
      int r = pick(20);
      int32_t s[5];
      for (int32_t &v : s) v = r < 12 ? 1 : r < 17 ? pick(2) : 0;
      ok = lib.SetDetectMsg(s[0], s[1], s[2], s[3], s[4]);
      if (ok != 1) context.fail("Lq73_SetDetectMsg did not return 1");
      break;
    }
    case kStartThreadToDetectPropChange:
      ok = lib.StartThreadToDetectPropChange(context.window);
      break;
    case kCameraChange: {
      static const uint8_t flags[] = {
          0, 0, 0, LQ73_EVENT_AF, LQ73_EVENT_AE, LQ73_EVENT_AF | LQ73_EVENT_AE};
      uvclq73::sim::setPage({static_cast<uint16_t>(100 + pick(5)),
                             static_cast<uint16_t>(40 + pick(5)), static_cast<uint8_t>(pick(8)),
                             static_cast<uint8_t>(pick(2)), flags[pick(6)]});
      // Mostly the model of kMatchingSelector, so verified opens often match.
      static const char *codes[] = {"LQ10", "LQ75", "XX99"};
      uvclq73::sim::setModelCode(pick(5) ? "LQ40" : codes[pick(3)]);
      ok = 1;
      break;
    }
    case kReload:
    case kOpCount:
      break;
  }
  return ok != 0;
}

}  // namespace uvclq73::bench::soak
