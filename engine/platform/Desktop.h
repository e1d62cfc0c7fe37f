// The shell's desktop windows, which the program's windows are placed into, and the shell's
// desktop look that the program switches off while it runs: the desktop icons, the Active
// Desktop items, the wallpaper and the background colour.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class Desktop
{
public:
    // All fields 0, then findWindows.
    Desktop();

    // The process-wide object, made on first use.
    static Desktop& instance();

    // Searches the four desktop windows. A step that finds nothing leaves its handle 0 and
    // ends the search; the handles after it keep their earlier values.
    void findWindows();
    // Searches again every retryPause milliseconds until the shell view is a window, for at
    // most seconds x 4 tries. True when it is; false at once for seconds <= 0.
    bool waitForShell(int seconds);

    // Hides the shell's desktop icons (the list view); repeated only when the list view
    // became visible again. A list view that is hidden already only counts as hidden.
    void hideIcons();
    // Shows them again after hideIcons; nothing otherwise.
    void showIcons();

    // Writes 0 to the Active Desktop's "GeneralFlags" and unchecks its items.
    void disableActiveDesktop();

    // Saves the user's "TileWallpaper" value and switches the wallpaper off; nothing while
    // it is off.
    void removeWallpaper();
    // Has the system load the user's wallpaper again after removeWallpaper; nothing
    // otherwise.
    void restoreWallpaper();
    // Writes back the "TileWallpaper" value that removeWallpaper saved; nothing when none was
    // saved (the value was missing or the wallpaper never removed).
    void writeTileWallpaper();

    // Saves the system desktop colour and replaces it by color (an engine colour as its
    // A8R8G8B8 word; the alpha is dropped).
    void setBackgroundColor(uint32_t color);
    // Puts the colour saved by setBackgroundColor back once; nothing when none is saved.
    void restoreBackgroundColor();

    // EnumChildWindows callback (data: the Desktop): a "SysListView32" under a
    // "SHELLDLL_DefView" under a "Progman" makes that Progman hWndProgman and stops.
    static BOOL CALLBACK findProgmanByListView(HWND window, LPARAM data);
    // EnumWindows callback (data: the Desktop): the first "SHELLDLL_DefView" child of a
    // top-level window becomes hWndShellDLL and stops.
    static BOOL CALLBACK findShellViewChild(HWND window, LPARAM data);

    // The shell's windows; the object owns none of them.
    HWND hWndDesktop;
    HWND hWndProgman;
    HWND hWndShellDLL;
    HWND hWndSysListView;

    int wallpaperRemoved;
    int iconsHidden;
    // The user's "TileWallpaper" text saved by removeWallpaper, while tileWallpaperSaved is set.
    String tileWallpaper;
    int tileWallpaperSaved;
    // The system desktop colour before setBackgroundColor, while backgroundColorSaved is set.
    COLORREF savedBackgroundColor;
    int backgroundColorSaved;

    // Milliseconds between the tries of waitForShell and hideIcons.
    DWORD retryPause;

private:
    // Progman's "SHELLDLL_DefView" child, else its first child; 0 when it has none.
    HWND searchShellView() const;
    // Shows a helper window and asks the taskbar to activate Progman, which makes a shell
    // that has not made its view yet make it.
    void activateProgmanWithHelperWindow();
};
