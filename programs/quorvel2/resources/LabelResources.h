// Resource and control ids of the label: its text dialog and the definition's colour dialog.
#pragma once

#define IDD_LABEL_TEXT 314
#define IDD_LABEL_COLOURS 408
#define IDC_LABEL_EDIT 1114
#define IDC_LABEL_HELP 1268
#define IDC_LABEL_BACKGROUND_TEXT 1273
#define IDC_LABEL_TEXT_TEXT 1039
#define IDC_LABEL_BACKGROUND 1274
#define IDC_LABEL_TEXT 1141
