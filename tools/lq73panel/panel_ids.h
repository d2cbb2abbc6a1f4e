// Control IDs of the panel window, and its window class: what a program that
// drives the panel (its test) finds the controls by.
#pragma once

#define LQ73PANEL_CLASS L"Lq73Panel"

// The camera: which one, open and close.
#define IDC_MODEL      100 /* combo box: the models of UvcLq73.h */
#define IDC_USB        101 /* edit: VID:PID */
#define IDC_OPEN_MODEL 102
#define IDC_OPEN_USB   103
#define IDC_CLOSE      104 /* "Close camera" */
#define IDC_STATE      105 /* static: "closed" or what is open */

// What the camera reports (statics); "-" when unknown.
#define IDC_SERIAL        110
#define IDC_LED           111
#define IDC_USER_ACTIVE   112
#define IDC_EXPOSURE      113
#define IDC_EXPOSURE_MODE 114
#define IDC_STANDBY       115
#define IDC_ZOOM          116
#define IDC_FOCUS         117
#define IDC_READ          118 /* reads everything again */

// Operations.
#define IDC_AF             120
#define IDC_LED_EDIT       121
#define IDC_LED_SET        122
#define IDC_EXP_EDIT       123
#define IDC_EXP_MODE       124 /* combo: 0 manual, 1 auto */
#define IDC_EXP_SET        125
#define IDC_SENSOR_OPEN    126
#define IDC_SENSOR_CLOSE   127
#define IDC_SENSOR_STANDBY 128
#define IDC_SENSOR_RESUME  129
#define IDC_STANDBY_EDIT   130
#define IDC_STANDBY_SET    131
#define IDC_SETTING        132 /* combo: modes 1..4 */
#define IDC_SETTING_SET    133

// The five switches of the poller, in the order of Lq73_SetDetectMsg:
// IDC_SWITCH + EventKind (focus, led, zoom, af-event, ae-event).
#define IDC_SWITCH 140

// List of the poller's messages, boxes and operations, newest last, and
// what can be done with it.
#define IDC_LOG       150
#define IDC_LOG_CLEAR 151
#define IDC_LOG_COPY  152 /* the selected lines, or all when none is selected */
#define IDC_LOG_SAVE  153 /* asks for a file, writes the lines as UTF-8 */

// Ends the panel, as Escape and the close box do.
#define IDC_EXIT 160
