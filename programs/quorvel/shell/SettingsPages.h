// The settings dialog's pages: one dialog procedure each, the control ids the dialog's OK step
// reads, and the values a page keeps for it (its colours, the page window's user data).
#pragma once

#include "core/Color.h"
#include "core/String.h"
#include "platform/DialogBitmap.h"

#include <windows.h>

#include <stdint.h>

#include <vector>

namespace SettingsPages {

// The page templates.
enum Template { generalTemplate = 173, wallpaperTemplate = 169, lightingTemplate = 170, throwInPointTemplate = 171,
                selectionTemplate = 172, iconsTemplate = 174, atmosphereTemplate = 176, themesTemplate = 175,
                snapshotTemplate = 178, monitorTemplate = 190, languageTemplate = 177 };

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

enum IconsId {
    iconsComputer = 1025, iconsRecycleBin = 1028, iconsDocuments = 1024, iconsNetworkPlaces = 1026,
    iconsExplorer = 1027, iconsUserFiles = 1029, iconsControlPanel = 1030, iconsNetwork = 1031,
    iconsExplorerVista = 1032, iconsMetal = 1076, iconsWood = 1077, iconsUltraviolet = 1078, iconsBlackGlass = 1079,
    iconsUserDefined = 1081, iconsSearch = 1100, iconsReflection = 1083, iconsApply = 1101, iconsFont = 1165,
    iconsFontSize = 1166, iconsBold = 1167, iconsItalic = 1168, iconsColour = 1154, iconsTextWidth = 1164
};

enum AtmosphereId { atmosphereUserDefined = 1088, atmosphereExtra = 1099, atmosphereReflection = 1101 };
// The atmosphere radio buttons by number (0 to 8); the picture buttons and repeat trackbars by
// surface (0 right wall, 1 left wall, 2 back wall, 3 front wall, 4 floor, 5 ceiling).
extern const int atmosphereButtons[9];
extern const int surfaceButtons[6];
extern const int surfaceRepeats[6];

enum ListPageId {
    listName = 1125, listNew = 1120, listRename = 126, listEntries = 1126, listLoad = 1121, listSave = 1127,
    listSend = 1129, listRemove = 1123, listUpdate = 1122, listUnused = 1128, listOpenFolder = 1124,
    listSendCurrent = 1130
};

enum MonitorId { monitorList = 1140, monitorPrimary = 1142, monitorSize = 1143, monitorDepth = 1144 };

enum LanguageId { languageList = 1107 };

INT_PTR CALLBACK generalProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK wallpaperProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK lightingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK throwInPointProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK selectionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK iconsProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK atmosphereProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK themesProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK snapshotProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK monitorProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK languageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The colours a page keeps (the Lighting page one, the Selection page four); null before the
// page's WM_INITDIALOG.
Color* colours(HWND page);
// The direction the Lighting page's ticked radio button gives: 0 to 3; -1 when none is ticked.
int lightingDirection(HWND page);

// The Icons page's style: 0 metal, 1 wood, 2 ultraviolet, 3 the user's picture, 4 black glass;
// -1 when no radio button is ticked.
int iconStyle(HWND page);
// The Atmosphere page's ticked atmosphere (0 to 8); -1 when none is ticked.
int atmosphere(HWND page);
// The Multimonitor page's choice as stored: a device name, "Multimonitor" for the all-monitors
// entry, empty when nothing is selected.
String monitorChoice(HWND page);
// The Atmosphere page's preview of a surface (0 to 5); null before the page was filled.
DialogTools::Bitmap* surfacePreview(int surface);

// The design upload's hooks, set by the upload when it is built: the display names sent in this
// run, and the dialogs that send a theme's file or the current look (nothing while null).
extern std::vector<String> sentDesigns;
extern void (*sendDesign)(HWND page, const String& displayName, const String& path);
extern void (*sendCurrentDesign)(HWND page);
// The least size of a theme file that can be sent, in bytes.
const int32_t leastSentDesignBytes = 5000;

// The folders' shell opener (ShellExecuteW's signature); tests replace it.
extern HINSTANCE(WINAPI* openFolder)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// The Selection page's Reset sound; tests replace it.
extern BOOL(WINAPI* messageBeep)(UINT type);

// Shared by the pages: the language text of key on the control; a frame rendered at once.
void setText(HWND page, int id, const wchar_t* key);
void redraw();
// The key's text with every "%s" replaced by value (the value is never read as a format).
String formatText(const wchar_t* key, const String& value);
// A message box owned by the page with the texts of the two keys, each formatted with value.
int messageBoxFormatted(HWND page, const wchar_t* textKey, const wchar_t* captionKey, const String& value, UINT type);
// The control id of a trackbar's notification (WM_NOTIFY, WM_HSCROLL, WM_VSCROLL); 0 for
// anything else.
int trackbarOf(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace SettingsPages
