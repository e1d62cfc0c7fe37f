// Resource and control ids of the recycle bin's settings dialog.
#pragma once

#define IDD_RECYCLE_BIN 188
#define IDC_RECYCLE_BIN_TEST_LEVEL 1157
#define IDC_RECYCLE_BIN_TRASH 1158
#define IDC_RECYCLE_BIN_SELECT 1159
#define IDC_RECYCLE_BIN_TRASH_GROUP 1231
#define IDC_RECYCLE_BIN_TEST_GROUP 1232
