// The settings dialog's pages: one dialog procedure each, the control ids the dialog's OK step
// reads, and the values a page keeps for it (its colours, the page window's user data).
#pragma once

#include "core/Color.h"

#include <windows.h>

namespace SettingsPages {

// The page templates.
enum Template { generalTemplate = 173, wallpaperTemplate = 169, lightingTemplate = 170, throwInPointTemplate = 171,
                selectionTemplate = 172 };

// Private message: set every text again from the current language pack.
const UINT messageRelabel = WM_USER + 12;

enum GeneralId {
    generalAutostart = 1066, generalAutoUpdate = 1025, generalAntialiasing = 1078, generalBloom = 1080,
    generalSound = 1074, generalDynamicPointer = 1065, generalShortcutArrows = 1075, generalThrowIntoFolder = 1079,
    generalThumbFolders = 1085, generalThumbFiles = 1084, generalFadeIn = 1024, generalFadeInDistance = 1062,
    generalResetRecords = 1266
};

enum WallpaperId {
    wallpaperActivate = 1117, wallpaperSeconds = 1052, wallpaperScroll = 1022, wallpaperKeystroke = 1118,
    wallpaperNew = 1198, wallpaper256 = 1199, wallpaper512 = 1200, wallpaperExtend = 1202
};

enum LightingId {
    lightingColour = 1111, lightingAmbient = 1027, lightingAheadLeft = 1016, lightingUpRight = 1017,
    lightingBehindAbove = 1018, lightingUserDefined = 1019, lightingHorizontal = 1025, lightingVertical = 1026,
    lightingShadow = 1024, lightingCorners = 1028, lightingDayNight = 1204, lightingTime = 1205
};

enum ThrowInPointId { pointHorizontal = 1019, pointVertical = 1020, pointIlluminate = 1013 };

enum SelectionId {
    selectionBox = 1179, selectionLasso = 1180, selectionIconSurface = 1020, selectionIconText = 1021,
    selectionFill = 1022, selectionBorder = 1023, selectionReset = 1027
};

INT_PTR CALLBACK generalProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK wallpaperProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK lightingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK throwInPointProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK selectionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The colours a page keeps (the Lighting page one, the Selection page four); null before the
// page's WM_INITDIALOG.
Color* colours(HWND page);
// The direction the Lighting page's ticked radio button gives: 0 to 3; -1 when none is ticked.
int lightingDirection(HWND page);

// The Selection page's Reset sound; tests replace it.
extern BOOL(WINAPI* messageBeep)(UINT type);

// Shared by the pages: the language text of key on the control; a frame rendered at once.
void setText(HWND page, int id, const wchar_t* key);
void redraw();
// The control id of a trackbar's notification (WM_NOTIFY, WM_HSCROLL, WM_VSCROLL); 0 for
// anything else.
int trackbarOf(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace SettingsPages
