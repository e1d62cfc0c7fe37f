// Resource ids of the menu bar: its three pieces, the folder icon and the empty preview.
#pragma once

#define IDR_MENUBAR_LEFT 219
#define IDR_MENUBAR_MIDDLE 220
#define IDR_MENUBAR_DIVIDER 218
#define IDR_MENU_FOLDER 184
#define IDR_DESIGN_PREVIEW_EMPTY 163
