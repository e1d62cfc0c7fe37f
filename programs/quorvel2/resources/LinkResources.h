// Resource and control ids of the web link: its dialog and its two frame pictures.
#pragma once

#define IDD_LINK 381
#define IDR_LINK_PICTURE_WAIT 181
#define IDR_LINK_PREVIEW 186
#define IDC_LINK_BROWSER 1001
#define IDC_LINK_ADDRESS 1129
#define IDC_LINK_TITLE 1018
#define IDC_LINK_ADDRESS_TEXT 1264
#define IDC_LINK_TITLE_TEXT 1265
#define IDC_LINK_HELP 1268
