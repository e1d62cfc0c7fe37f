// Resource ids of the program shell: icon, cursors, the language dialog, the language packs.
#pragma once

#define IDI_QUORVEL 184
#define IDD_LANGUAGE 260
#define IDC_LANGUAGE_LIST 1107
#define IDC_LANGUAGE_TEXT 1108
#define IDC_LANGUAGE_HELP 1268
