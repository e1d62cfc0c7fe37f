// Resource and control ids of the share dialog (with its scrolled row panel) and the
// screenshot dialog.
#pragma once

#define IDD_SUBMIT_SCREENSHOT 191
#define IDD_SHARE 193
#define IDD_SHARE_CONTAINER 391
#define IDD_SHARE_PANEL 392

#define IDC_SHARE_PROGRESS 1008
#define IDC_SHARE_SIZE_LABEL 1164
#define IDC_SHARE_STATUS 1174
#define IDC_SHARE_SIZE 1186

#define IDC_SCREENSHOT_NAME_PROMPT 1028
#define IDC_SCREENSHOT_PREVIEW 1035
#define IDC_SCREENSHOT_QUESTION 1039
#define IDC_SCREENSHOT_FRAME 1168
#define IDC_SCREENSHOT_NAME 1172
#define IDC_SCREENSHOT_HELP 1268
