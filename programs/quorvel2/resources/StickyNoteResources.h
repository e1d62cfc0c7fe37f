// Resource and control ids of the sticky note: its edit dialog and its paper.
#pragma once

#define IDD_STICKYNOTE 313
#define IDR_STICKYNOTE_PAPER 178
#define IDC_STICKYNOTE_TITLE 1218
#define IDC_STICKYNOTE_BODY 1219
#define IDC_STICKYNOTE_COLOR 1220
#define IDC_STICKYNOTE_HELP 1268
