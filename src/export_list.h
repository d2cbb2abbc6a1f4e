/* export_list.h - the exports of UvcLq73.dll, one row each, in the order of
 * UvcLq73.def. Everything that lists them is made from these rows: both
 * DLLs' export lists (.def, written at configure time by
 * cmake/ExportList.cmake), the bridge's operation codes, the 64-bit functions
 * and the helper's calls of the PLAIN rows, the table of entry points that
 * the 32-bit helper and the tests resolve, the soak's names and the kit's
 * check of the bound imports.
 *
 *   X(name, function, exported, return type, (parameters), (arguments), bridge)
 *
 * name: of the operation code and of the table's entry; function: as
 * UvcLq73.h declares it; exported: the name the 32-bit DLL exports it under
 * (the 64-bit DLL exports both names); arguments: the parameters' names (the
 * configure checks them). bridge: PLAIN when the call crosses to the helper
 * as its values alone (at most five 4-byte integers in, an integer back),
 * so that its 64-bit function and the helper's case are made from the row;
 * OWN when it needs more (pointers, an answer without a helper, a result of
 * its own after a fault of the bridge), written out in
 * src/bridge/lib64/exports.cpp and src/bridge/host32/dispatch.cpp.
 *
 * The 32-bit .def names each function with its __stdcall argument bytes, 4
 * per parameter (every parameter here is 4 bytes on i686): a wrong count
 * fails the link. The top-level UvcLq73.def, the list a reader finds, is the
 * one the rows give: the configure stops naming its first line that differs
 * (build/exports/UvcLq73.def is the whole list to copy over it).
 *
 * Adding an export: its row here; its declaration in UvcLq73.h, with its
 * comment; its code: the 32-bit function, the soak's case in
 * bench/soak/op_catalogue.cpp and, for an OWN row, its 64-bit function and
 * the helper's case; its line in UvcLq73.def, its row in kit/reference.md
 * and in the README's table of exports. The configure, the build (the
 * compile, the link, -Wswitch, the API reference) or the kit_files test
 * names a missing piece, all but the README's row.
 *
 * Plain C: the kit's C hosts include it too. */
#ifndef LQ73_EXPORT_LIST_H
#define LQ73_EXPORT_LIST_H

/* clang-format off */
#define LQ73_EXPORT_LIST(X) \
  X(OpenDevice,                    Lq73_OpenDevice,                    "Lq73_OpenDevice",                    int32_t,  (uint32_t usbId),                (usbId),       PLAIN) \
  X(OpenVorixDevice,               Lq73_OpenVorixDevice,               "Lq73_OpenVorixDevice",               int32_t,  (uint32_t selector),             (selector),    PLAIN) \
  X(CloseDevice,                   Lq73_CloseDevice,                   "Lq73_CloseDevice",                   int32_t,  (void),                          (),            OWN) \
  X(ReadHardWareSN,                Lq73_ReadHardWareSN,                "Lq73_ReadHardWareSN",                char,     (int32_t index),                 (index),       OWN) \
  X(GetLEDValue,                   Lq73_GetLEDValue,                   "Lq73_GetLEDValue",                   int32_t,  (int32_t *level),                (level),       OWN) \
  X(UserActiveCheck,               UserActiveCheck,                    "_UserActiveCheck@0",                 uint8_t,  (void),                          (),            PLAIN) \
  X(TrigSingleAF,                  Lq73_TrigSingleAF,                  "Lq73_TrigSingleAF",                  int32_t,  (void),                          (),            PLAIN) \
  X(SetLEDValue,                   Lq73_SetLEDValue,                   "Lq73_SetLEDValue",                   int32_t,  (int32_t level),                 (level),       PLAIN) \
  X(GetExpValue,                   Lq73_GetExpValue,                   "Lq73_GetExpValue",                   int32_t,  (int32_t *value, int32_t *mode), (value, mode), OWN) \
  X(SetExpValue,                   Lq73_SetExpValue,                   "Lq73_SetExpValue",                   int32_t,  (int32_t value, int32_t mode),   (value, mode), PLAIN) \
  X(OpenSensor,                    Lq73_OpenSensor,                    "Lq73_OpenSensor",                    int32_t,  (void),                          (),            PLAIN) \
  X(CloseSensor,                   Lq73_CloseSensor,                   "Lq73_CloseSensor",                   int32_t,  (void),                          (),            PLAIN) \
  X(StandbySensor,                 Lq73_StandbySensor,                 "Lq73_StandbySensor",                 int32_t,  (void),                          (),            PLAIN) \
  X(ResumeSensor,                  Lq73_ResumeSensor,                  "Lq73_ResumeSensor",                  int32_t,  (void),                          (),            PLAIN) \
  X(GetSensorStandbyTime,          Lq73_GetSensorStandbyTime,          "Lq73_GetSensorStandbyTime",          uint32_t, (void),                          (),            PLAIN) \
  X(SetSensorStandbyTime,          Lq73_SetSensorStandbyTime,          "Lq73_SetSensorStandbyTime",          int32_t,  (uint32_t time),                 (time),        PLAIN) \
  X(SetSensorSetting,              Lq73_SetSensorSetting,              "Lq73_SetSensorSetting",              int32_t,  (int32_t mode),                  (mode),        PLAIN) \
  X(SetDetectMsg,                  Lq73_SetDetectMsg,                  "Lq73_SetDetectMsg",                  int32_t,  (int32_t af, int32_t led, int32_t zoom, int32_t afFlag, int32_t ae), (af, led, zoom, afFlag, ae), OWN) \
  X(StartThreadToDetectPropChange, Lq73_StartThreadToDetectPropChange, "Lq73_StartThreadToDetectPropChange", int32_t,  (void *window),                  (window),      OWN)
/* clang-format on */

/* NOLINTNEXTLINE(bugprone-macro-parentheses): one "+1" per row */
#define LQ73_EXPORT_COUNT_ROW(name, function, exported, ret, params, args, bridge) +1
/* The number of exports. */
#define LQ73_EXPORT_COUNT (0 LQ73_EXPORT_LIST(LQ73_EXPORT_COUNT_ROW))

#endif /* LQ73_EXPORT_LIST_H */
