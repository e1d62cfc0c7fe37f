// Ids of the test dialogs and their controls.
#pragma once

#define IDD_VALUES 100
#define IDD_TABS 101
#define IDD_PAGE 102

#define IDC_NUMBER 1001
#define IDC_FLAG 1002
#define IDC_LINK 1003
#define IDC_SCROLL 1004
#define IDC_TRACK_X 1005
#define IDC_TRACK_Y 1006
#define IDC_TRACK_Z 1007
#define IDC_VALUE_TEXT 1008
#define IDC_PREVIEW 1009
#define IDC_TABS 1011
