// Resource and control ids of the rename dialog, the information dialog and the browser window.
#pragma once

#define IDD_RENAME 127
#define IDC_RENAME_NAME 126
#define IDC_RENAME_PROMPT 1021
#define IDC_RENAME_HELP 1268

#define IDD_INFO 131
#define IDC_INFO_INTERNET_LABEL 1007
#define IDC_INFO_NAME_LABEL 1028
#define IDC_INFO_VERSION_LABEL 1009
#define IDC_INFO_VERSION 1029
#define IDC_INFO_DATE_LABEL 1010
#define IDC_INFO_DATE 1030
#define IDC_INFO_DEVELOPER 1011
#define IDC_INFO_VERSION_GROUP 1031
#define IDC_INFO_PRODUCT_GROUP 1032
#define IDC_INFO_DEVELOPER_LABEL 1033
#define IDC_INFO_LINK 1035

#define IDD_BROWSER_WINDOW 361
