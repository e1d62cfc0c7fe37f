// The settings pages "General" (program-wide switches, the game records) and "Wallpaper"
// (waiting time, space bar, the picture's size limits).
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "deskobjects/Game.h"
#include "workspace/Icon.h"

#include "platform/AudioDevice.h"
#include "platform/DialogTools.h"
#include "platform/ShellServices.h"
#include "render/Antialiasing.h"

#include <commctrl.h>

namespace SettingsPages {

// Runs the pages for the program-wide switches and the wallpaper timing, and supplies the text,
// redraw and trackbar helpers that other settings pages use too. Each page fills its controls from
// the settings at WM_INITDIALOG and sets its texts again on messageRelabel without touching the
// values. Several general switches act on the running program as soon as they are clicked, while
// the wallpaper page just enables and steps its controls. The settings dialog reads both pages on
// OK, so a click here does not store a setting.
void setText(HWND page, int id, const wchar_t* key)
{
    SetDlgItemTextW(page, id, Quorvel::getText(key).getText());
}

void redraw()
{
    if (quorvel)
        quorvel->redraw();
}

// The control id of a trackbar's notification; 0 for anything else.
int trackbarOf(UINT message, WPARAM wParam, LPARAM lParam)
{
    // For WM_NOTIFY the control id is in wParam, whichever control sent it; callers compare the id
    // before they act.
    if (message == WM_NOTIFY)
        return int(LOWORD(wParam));
    // With lParam null the message comes from a window's own scroll bar and there is no control to
    // name.
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam)
        return GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    return 0;
}

namespace {

bool checked(HWND page, int id)
{
    return DialogTools::isChecked(id, page);
}

void enable(HWND page, int id, bool on)
{
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

// ---- General

void setGeneralTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1022, L"General"}, {generalAutostart, L"Autostart"}, {generalAutoUpdate, L"AutoUpdate"},
        {generalAntialiasing, L"Antialiasing"}, {generalBloom, L"Bloom"}, {generalSound, L"Sound"},
        {generalDynamicPointer, L"DynamicMousePointer"}, {generalShortcutArrows, L"ShowShortcutIconArrows"},
        {generalThrowIntoFolder, L"ThrowIntoFolder"}, {1077, L"PicPreview"}, {generalThumbFolders, L"Folders"},
        {generalThumbFiles, L"Files"}, {1023, L"FadeInFilenames"}, {generalFadeIn, L"Activate"},
        {1064, L"Sensitivity"}, {1081, L"GameRecords"}, {generalResetRecords, L"Reset"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
}

void initGeneral(HWND page)
{
    Antialiasing antialiasing;
    antialiasing.query(false);
    // Autostart is read from the user's registry entry rather than from the settings object; OK
    // hands it to the program object in the same way.
    DialogTools::setCheck(generalAutostart, page, WinShell::isAutostart(HKEY_CURRENT_USER, Quorvel::getProductName()));
    // Not static, unlike the text tables: the values have to be read anew at each opening.
    const struct { int id; int32_t value; } boxes[] = {
        {generalAutoUpdate, settings->getShowNewVersion()}, {generalAntialiasing, settings->getAntialiasing()},
        {generalBloom, settings->getBloom()}, {generalSound, settings->getSound()},
        {generalDynamicPointer, settings->getDynMousePointer()},
        {generalShortcutArrows, settings->getShowShortcutIconArrows()},
        {generalThrowIntoFolder, settings->getThrowIntoFolder()}, {generalThumbFolders, settings->getThumbFolder()},
        {generalThumbFiles, settings->getThumbFile()}, {generalFadeIn, settings->getFadeInFilenames()}};
    for (const auto& box : boxes)
        DialogTools::setCheck(box.id, page, box.value != 0);
    enable(page, generalAntialiasing, antialiasing.isAvailable());
    DialogTools::initTrackbar(page, generalFadeInDistance, 50, 400, 50, settings->getFadeInFilenamesDist());
    // Plays a click on the box: BN_CLICKED is 0, so the bare id is a complete wParam.
    // generalCommand then enables or disables the distance trackbar to match, which is why the
    // check must be set first.
    SendMessageW(page, WM_COMMAND, generalFadeIn, 0);
    // The box shows the stored value but cannot be changed, so OK writes the same value back.
    enable(page, generalAutoUpdate, false);
    setGeneralTexts(page);
}

// Acts as soon as the question is answered with Yes, without waiting for OK in the dialog.
void resetRecords()
{
    if (Quorvel::messageBoxKeys(nullptr, L"ResetGameRecords", L"ResetGameRecordsTitle", MB_YESNO | MB_ICONQUESTION) ==
        IDYES)
        Game::resetRecords(Settings::key());
}

// Puts a clicked switch into effect for preview. Switches without a case here, such as the
// thumbnail boxes, have no preview and are simply read on OK.
void generalCommand(HWND page, int id)
{
    const bool on = checked(page, id);
    switch (id) {
    case generalAntialiasing:
        // The device's switches can be turned only once the program is ready to draw; before that
        // the box just keeps its state for OK.
        if (quorvel && quorvel->ready)
            quorvel->setAntialiasing(on);
        break;
    case generalBloom:
        if (quorvel && quorvel->ready)
            quorvel->setBloom(on);
        break;
    case generalSound:
        Audio::instance.setActive(on);
        break;
    case generalDynamicPointer:
        Icon::dynamicPointer = on ? 1 : 0;
        if (quorvel)
            quorvel->cursorKind = 1;
        redraw();
        break;
    case generalShortcutArrows:
        Icon::shortcutArrows = on ? 1 : 0;
        Icon::Style::refreshIcons(false);
        redraw();
        break;
    case generalFadeIn:
        enable(page, generalFadeInDistance, on);
        Icon::fadeInFilenames = on ? 1 : 0;
        redraw();
        break;
    case generalResetRecords:
        resetRecords();
        break;
    default:
        break;
    }
}

void generalTrackbar(HWND page, int id)
{
    // While fading is off the distance has no preview; the trackbar's position is still read on
    // OK.
    if (id != generalFadeInDistance || !checked(page, generalFadeIn))
        return;
    const int position = DialogTools::getTrackbarPos(id, page);
    if (float(position) != Icon::fadeInDistance)
        redraw();
    Icon::fadeInDistance = float(position);
}

// ---- Wallpaper

void setWallpaperTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1021, L"Waiting_Time"}, {wallpaperActivate, L"Activate"}, {1053, L"Seconds"},
        {wallpaperKeystroke, L"ActivateKeystroke"}, {wallpaperNew, L"NewWallpaper"}, {1149, L"Resolution"},
        {1150, L"MaxSize"}, {wallpaperExtend, L"Extend"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
}

void initWallpaper(HWND page)
{
    // The waiting time is limited to 1 to 999 seconds.
    DialogTools::initScrollEdit(page, wallpaperSeconds, wallpaperScroll, 1, 999, settings->getWallpaperWaitingTime());
    DialogTools::setCheck(wallpaperActivate, page, settings->getActivateWallpaperWaitingTime() != 0);
    DialogTools::setCheck(wallpaperKeystroke, page, settings->getWallpaperKeystroke() != 0);
    // Either button is checked only on an exact match, so a stored 1024 would leave both empty.
    DialogTools::setCheck(wallpaper256, page, settings->getWallpaperMaxRes() == 256);
    DialogTools::setCheck(wallpaper512, page, settings->getWallpaperMaxRes() == 512);
    DialogTools::setCheck(wallpaperExtend, page, settings->getWallpaperMaxSizeExtend() != 0);
    // The same played click as on the general page: it goes through wallpaperProc and enables the
    // seconds and their scroll control only if the box is checked.
    SendMessageW(page, WM_COMMAND, wallpaperActivate, 0);
    enable(page, wallpaper256, false);
    enable(page, wallpaper512, false);
    enable(page, wallpaperNew, false);
    setWallpaperTexts(page);
}

} // namespace

INT_PTR CALLBACK generalProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initGeneral(page);
        return TRUE;
    case messageRelabel:
        setGeneralTexts(page);
        return TRUE;
    case WM_COMMAND:
        // Other notifications, such as a button gaining the focus, carry a different code and must
        // not switch anything.
        if (HIWORD(wParam) == BN_CLICKED)
            generalCommand(page, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
    case WM_HSCROLL:
        generalTrackbar(page, trackbarOf(message, wParam, lParam));
        return FALSE;
    default:
        return FALSE;
    }
}

// Has no preview: its clicks and scroll steps change the controls alone, and the values count when
// OK reads them.
INT_PTR CALLBACK wallpaperProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initWallpaper(page);
        return TRUE;
    case messageRelabel:
        setWallpaperTexts(page);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == wallpaperActivate && HIWORD(wParam) == BN_CLICKED) {
            const bool on = checked(page, wallpaperActivate);
            enable(page, wallpaperSeconds, on);
            enable(page, wallpaperScroll, on);
        }
        return TRUE;
    case WM_VSCROLL:
        // The scroll control beside the seconds is a control of its own, so lParam carries its
        // handle; each step changes the number in the edit field by 1.
        if (lParam && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == wallpaperScroll)
            DialogTools::stepScrollEdit(reinterpret_cast<HWND>(lParam), page, LOWORD(wParam), wallpaperSeconds, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
