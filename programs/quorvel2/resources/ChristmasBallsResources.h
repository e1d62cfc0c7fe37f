// Resource and control ids of the Christmas balls' settings dialog.
#pragma once

#define IDD_CHRISTMAS_BALLS 390
#define IDC_BALLS_MESH_GROUP 65535
#define IDC_BALLS_MESH_1 1171
#define IDC_BALLS_SELECT_1 1172
#define IDC_BALLS_MESH_2 1161
#define IDC_BALLS_SELECT_2 1160
#define IDC_BALLS_MESH_3 1163
#define IDC_BALLS_SELECT_3 1162
#define IDC_BALLS_UPDATE 1173
