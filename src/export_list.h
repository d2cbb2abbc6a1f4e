/* export_list.h - the exports of UvcLq73.dll, one row each, in the order of
 * UvcLq73.def. Everything that lists them is built from these rows: the
 * bridge's operation codes, the table of entry points that the 32-bit helper
 * and the tests resolve, the soak's names and the kit's check of the bound
 * imports; the export checks compare both .def files with it.
 *
 *   X(name, function, exported, return type, (parameters))
 *
 * name: of the operation code and of the table's entry; function: as
 * UvcLq73.h declares it; exported: the name the 32-bit DLL exports it under
 * (the 64-bit DLL exports both names).
 *
 * Adding an export: its row here, its declaration in UvcLq73.h, its line in
 * both .def files, its code (the 32-bit function, the 64-bit request, the
 * helper's case, the soak's operation). A missing piece fails the build or the
 * export checks.
 *
 * Plain C: the kit's C hosts include it too. */
#ifndef LQ73_EXPORT_LIST_H
#define LQ73_EXPORT_LIST_H

/* clang-format off */
#define LQ73_EXPORT_LIST(X) \
  X(OpenDevice,                    Lq73_OpenDevice,                    "Lq73_OpenDevice",                    int32_t,  (uint32_t usbId)) \
  X(OpenVorixDevice,               Lq73_OpenVorixDevice,               "Lq73_OpenVorixDevice",               int32_t,  (uint32_t selector)) \
  X(CloseDevice,                   Lq73_CloseDevice,                   "Lq73_CloseDevice",                   int32_t,  (void)) \
  X(ReadHardWareSN,                Lq73_ReadHardWareSN,                "Lq73_ReadHardWareSN",                char,     (int32_t index)) \
  X(GetLEDValue,                   Lq73_GetLEDValue,                   "Lq73_GetLEDValue",                   int32_t,  (int32_t *level)) \
  X(UserActiveCheck,               UserActiveCheck,                    "_UserActiveCheck@0",                 uint8_t,  (void)) \
  X(TrigSingleAF,                  Lq73_TrigSingleAF,                  "Lq73_TrigSingleAF",                  int32_t,  (void)) \
  X(SetLEDValue,                   Lq73_SetLEDValue,                   "Lq73_SetLEDValue",                   int32_t,  (int32_t level)) \
  X(GetExpValue,                   Lq73_GetExpValue,                   "Lq73_GetExpValue",                   int32_t,  (int32_t *value, int32_t *mode)) \
  X(SetExpValue,                   Lq73_SetExpValue,                   "Lq73_SetExpValue",                   int32_t,  (int32_t value, int32_t mode)) \
  X(OpenSensor,                    Lq73_OpenSensor,                    "Lq73_OpenSensor",                    int32_t,  (void)) \
  X(CloseSensor,                   Lq73_CloseSensor,                   "Lq73_CloseSensor",                   int32_t,  (void)) \
  X(StandbySensor,                 Lq73_StandbySensor,                 "Lq73_StandbySensor",                 int32_t,  (void)) \
  X(ResumeSensor,                  Lq73_ResumeSensor,                  "Lq73_ResumeSensor",                  int32_t,  (void)) \
  X(GetSensorStandbyTime,          Lq73_GetSensorStandbyTime,          "Lq73_GetSensorStandbyTime",          uint32_t, (void)) \
  X(SetSensorStandbyTime,          Lq73_SetSensorStandbyTime,          "Lq73_SetSensorStandbyTime",          int32_t,  (uint32_t time)) \
  X(SetSensorSetting,              Lq73_SetSensorSetting,              "Lq73_SetSensorSetting",              int32_t,  (int32_t mode)) \
  X(SetDetectMsg,                  Lq73_SetDetectMsg,                  "Lq73_SetDetectMsg",                  int32_t,  (int32_t af, int32_t led, int32_t zoom, int32_t afFlag, int32_t ae)) \
  X(StartThreadToDetectPropChange, Lq73_StartThreadToDetectPropChange, "Lq73_StartThreadToDetectPropChange", int32_t,  (void *window))
/* clang-format on */

/* NOLINTNEXTLINE(bugprone-macro-parentheses): one "+1" per row */
#define LQ73_EXPORT_COUNT_ROW(name, function, exported, ret, params) +1
/* The number of exports. */
#define LQ73_EXPORT_COUNT (0 LQ73_EXPORT_LIST(LQ73_EXPORT_COUNT_ROW))

#endif /* LQ73_EXPORT_LIST_H */
