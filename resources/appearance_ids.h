// Resource identifiers of the appearance dialogs, shared by appearance.rc and
// the code that runs them (gui/win32/appearance_dialogs_win32.cpp).
#pragma once

// The appearance dialog.
#define IDD_COLORES 20010
// Control IDs only need to be unique within one dialog, so the list-style dialog below reuses
// numbers from the same ranges.
#define IDC_CLR_DESKTOP 400
#define IDC_CLR_ENABLE1 401
#define IDC_CLR_ENABLE2 402
#define IDC_CLR_DISABLE1 403
#define IDC_CLR_DISABLE2 404
#define IDC_CLR_SAY 405
#define IDC_FONT_TITULO 406
#define IDC_FONT_LINEA 407
#define IDC_FONT_STOTAL 408
#define IDC_FONT_TOTAL 409
#define IDC_FONT_SCREEN 410
#define IDC_LIST_STYLE 411
// The command buttons sit in the 500s, clear of the colour and font controls in the 400s.
#define IDC_SAVE 500
#define IDC_CANCEL 501
#define IDC_RESTORE_COLORS 510
#define IDC_RESTORE_FONT 511
#define IDC_RESTORE_LINES 512
#define IDC_HELP_BUTTON 540
// The sample controls, which preview the chosen colours and fonts, take the 200s; the list sample
// takes 300.
#define IDC_SAMPLE_ENABLED 200
#define IDC_SAMPLE_DISABLED 201
#define IDC_SAMPLE_SAY 202
#define IDC_SAMPLE_TITULO 203
#define IDC_SAMPLE_LINEA 204
#define IDC_SAMPLE_STOTAL 205
#define IDC_SAMPLE_TOTAL 206
#define IDC_SAMPLE_SCREEN 207
#define IDC_SAMPLE_LIST 300

// The list-style dialog.
#define IDD_LIST_STYLE 20011
// The three line-style IDs run consecutively, 101 to 103, in the order none, dotted, solid.
#define IDC_LINES_NONE 101
#define IDC_LINES_DOTTED 102
#define IDC_LINES_SOLID 103
#define IDC_LINE_COLOR 104
#define IDC_HEADER_TEXT 105
#define IDC_HEADER_BACK 106
#define IDC_ROW1_TEXT 107
#define IDC_ROW1_BACK 108
#define IDC_ROW2_TEXT 109
#define IDC_ROW2_BACK 110
#define IDC_FOCUS_TEXT 111
#define IDC_FOCUS_BACK 112
#define IDC_ALTERNATE 113
#define IDC_CLASSIC 114
#define IDC_SPACING 115
// The style sample uses 301, apart from the 101 to 115 setting controls.
#define IDC_STYLE_SAMPLE 301
