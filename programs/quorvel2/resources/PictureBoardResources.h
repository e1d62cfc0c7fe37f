// Resource and control ids of the picture board: its submit dialog and its preview picture
// (its waiting picture is the web link's "PictureWait", resource 181).
#pragma once

#define IDR_PICTUREBOARD_PREVIEW 187
#define IDD_PICTUREBOARD_SUBMIT 393
#define IDC_PICTUREBOARD_PROGRESS 1008
#define IDC_PICTUREBOARD_FRAME 1168
#define IDC_PICTUREBOARD_SIZE 1164
#define IDC_PICTUREBOARD_STATUS 1174
#define IDC_PICTUREBOARD_OPEN 1271
#define IDC_PICTUREBOARD_EMAIL 1154
#define IDC_PICTUREBOARD_EMAIL_PROMPT 1188
#define IDC_PICTUREBOARD_PREVIEW 1035
#define IDC_PICTUREBOARD_HELP 1268
