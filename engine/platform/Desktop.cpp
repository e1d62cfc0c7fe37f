// The desktop icons, the Active Desktop items, the wallpaper and the desktop colour.
#include "platform/Desktop.h"

#include "core/CrashTrace.h"
#include "platform/Registry.h"

// The Active Desktop declarations need the internet declarations first.
#include <wininet.h>
#include <shlobj.h>

#include <string.h>

#if defined(__i386__)
// Switches off parts of the user's desktop look and puts them back later. The switching methods
// record what they did in flags of the Desktop object; the matching restore acts only while its
// flag is set and then clears it, so an unmatched restore does nothing. The icons are reached
// through the list view handle that findWindows, run by the constructor, has stored.
// disableActiveDesktop keeps no such state and has no counterpart here.
static_assert(sizeof(COMPONENT) == 8976, "COMPONENT is 8976 bytes");
#endif

TRACE_FILE(L"platform/Desktop.cpp");

namespace {

const wchar_t desktopSettingsKey[] = L"Control Panel\\Desktop";
const wchar_t activeDesktopKey[] = L"Software\\Microsoft\\Internet Explorer\\Desktop\\Components";

// The user's wallpaper setting; empty when there is none.
String readUserWallpaper()
{
    HKEY key = 0;
    if (RegOpenKeyW(HKEY_CURRENT_USER, desktopSettingsKey, &key) != ERROR_SUCCESS)
        return String();
    wchar_t path[MAX_PATH + 1];
    WinShell::queryRegistryText(key, L"Wallpaper", path, MAX_PATH + 1);
    RegCloseKey(key);
    return String(path);
}

} // namespace

Desktop::Desktop()
    : hWndDesktop(nullptr), hWndProgman(nullptr), hWndShellDLL(nullptr), hWndSysListView(nullptr),
      wallpaperRemoved(0), iconsHidden(0), tileWallpaperSaved(0), savedBackgroundColor(0),
      backgroundColorSaved(0), retryPause(250)
{
    // The handles must be null before this call, because the search ends at the first window it
    // cannot find and leaves the later handles as they were.
    findWindows();
}

Desktop& Desktop::instance()
{
    // The first call constructs the object and so runs the whole window search, which may briefly
    // show a helper window.
    static Desktop desktop;
    return desktop;
}

void Desktop::hideIcons()
{
    TRACE_HERE();
    // The flag alone is not enough, since the shell can show the list view again after it was
    // hidden.
    if (iconsHidden && !IsWindowVisible(hWndSysListView))
        return;
    // A list view that is hidden already (a run that was killed left it so), or no list view
    // at all, needs no tries: each would report 0 and wait.
    if (!(GetWindowLongPtrW(hWndSysListView, GWL_STYLE) & WS_VISIBLE)) {
        // Counting it as hidden lets showIcons bring back icons that an earlier run left hidden. A
        // null handle ends here too, because its style reads as 0.
        iconsHidden = 1;
        return;
    }
    // A hide that reports 0 is tried again a little later.
    for (int tries = 0; tries < 20; ++tries) {
        // ShowWindow returns whether the window was visible before, not whether the call worked.
        // With retryPause at 250 the loop waits at most 20 * 250 ms = 5 seconds.
        if (ShowWindow(hWndSysListView, SW_HIDE))
            break;
        Sleep(retryPause);
    }
    iconsHidden = 1;
}

void Desktop::showIcons()
{
    TRACE_HERE();
    if (!iconsHidden)
        return;
    ShowWindow(hWndSysListView, SW_SHOW);
    iconsHidden = 0;
}

void Desktop::disableActiveDesktop()
{
    TRACE_HERE();
    HKEY key = 0;
    if (RegOpenKeyW(HKEY_CURRENT_USER, activeDesktopKey, &key) == ERROR_SUCCESS) {
        const DWORD flags = 0;
        WinShell::setRegistryValue(key, L"GeneralFlags", &flags, sizeof(flags), REG_DWORD);
        RegCloseKey(key);
    }

    // This needs COM to be initialised on the calling thread; otherwise the creation fails and the
    // items stay as they are.
    IActiveDesktop* activeDesktop = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                                reinterpret_cast<void**>(&activeDesktop))) ||
        !activeDesktop)
        return;

    int count = 0;
    activeDesktop->GetDesktopItemCount(&count, 0);
    for (int i = 0; i < count; ++i) {
        COMPONENT item;
        memset(&item, 0, sizeof(item));
        item.dwSize = sizeof(item);
        if (SUCCEEDED(activeDesktop->GetDesktopItemByID(ULONG_PTR(i), &item, 0)) && item.fChecked) {
            item.fChecked = FALSE;
            activeDesktop->ModifyDesktopItem(&item, COMP_ELEM_ALL);
        }
    }
    // The changed items take effect only when they are applied, so one call after the loop covers
    // them all.
    activeDesktop->ApplyChanges(AD_APPLY_ALL);
    activeDesktop->Release();
}

void Desktop::removeWallpaper()
{
    TRACE_HERE();
    if (wallpaperRemoved)
        return;
    // The user's tiling is put back by writeTileWallpaper.
    HKEY key = 0;
    // Cleared first, so that a missing value or key leaves writeTileWallpaper nothing to write.
    tileWallpaperSaved = 0;
    if (RegOpenKeyW(HKEY_CURRENT_USER, desktopSettingsKey, &key) == ERROR_SUCCESS) {
        wchar_t text[64];
        if (WinShell::queryRegistryText(key, L"TileWallpaper", text, 64) > 0) {
            tileWallpaper = text;
            tileWallpaperSaved = 1;
        }
        RegCloseKey(key);
    }
    wchar_t none[1] = {0};
    // SPIF_UPDATEINIFILE is left out on purpose: the path stored in the user's profile survives,
    // and both the reload and the fallback in restoreWallpaper depend on it.
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, SPIF_SENDCHANGE);
    wallpaperRemoved = 1;
}

void Desktop::restoreWallpaper()
{
    TRACE_HERE();
    if (!wallpaperRemoved)
        return;
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, SETWALLPAPER_DEFAULT, SPIF_SENDCHANGE);
    // Systems that ignore the reload request (Wine) are given the user's wallpaper itself.
    wchar_t current[MAX_PATH + 1] = {0};
    // current starts out empty, so a failed query also leads to the fallback below.
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, current, 0);
    if (!current[0]) {
        String user = readUserWallpaper();
        if (!user.isEmpty())
            SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, user.charAt(0), SPIF_SENDCHANGE);
    }
    wallpaperRemoved = 0;
}

void Desktop::writeTileWallpaper()
{
    TRACE_HERE();
    if (!tileWallpaperSaved)
        return;
    // A REG_SZ size is in bytes and includes the terminator: the text "1" gives (1 + 1) * 2 = 4.
    const DWORD bytes = DWORD(tileWallpaper.getLength() + 1) * sizeof(wchar_t);
    WinShell::writeUserRegistryValue(desktopSettingsKey, L"TileWallpaper", tileWallpaper.getText(), bytes, REG_SZ);
    tileWallpaperSaved = 0;
}

void Desktop::setBackgroundColor(uint32_t color)
{
    TRACE_HERE();
    // The engine word holds red in the high colour byte, a COLORREF in the lowest: 0xFF204060
    // becomes 0x00604020.
    const COLORREF colour = RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    savedBackgroundColor = GetSysColor(COLOR_BACKGROUND);
    backgroundColorSaved = 1;
    const INT element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &colour);
}

void Desktop::restoreBackgroundColor()
{
    TRACE_HERE();
    if (!backgroundColorSaved)
        return;
    const INT element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &savedBackgroundColor);
    backgroundColorSaved = 0;
}
