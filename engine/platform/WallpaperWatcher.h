// Watches the Windows desktop background for a change: the value "Wallpaper" of
// HKEY_CURRENT_USER\Control Panel\Desktop, or the last-write time of the wallpaper file's
// folder. A waiting thread is woken by a change or by interrupt, so a stop never hangs.
#pragma once

#include "core/String.h"

#include <windows.h>

class WallpaperWatcher
{
public:
    // What is watched: the registry key, or the folder of the wallpaper file.
    enum Branch { registryBranch, folderBranch };

    // Windows 7 and 8 watch the folder, every other version the registry.
    static Branch branchForSystem();
    // The value "Wallpaper" of the desktop's key; empty when it is missing or not a text.
    static String readWallpaperPath();
    // The text before the last "/", or when there is none before the last "\"; empty when
    // neither occurs.
    static String folderOf(const String& path);

    WallpaperWatcher();
    // close.
    ~WallpaperWatcher();
    WallpaperWatcher(const WallpaperWatcher&) = delete;
    WallpaperWatcher& operator=(const WallpaperWatcher&) = delete;

    // Watches anew (an earlier watch is closed first). The folder branch watches the folder
    // of wallpaperPath, not its subtree; a path without a folder, or a folder that cannot be
    // watched, falls back to the registry. False when nothing could be watched.
    bool start(Branch branch, const String& wallpaperPath);
    // Until a change, an interrupt or the time-out: 1 a change (the watch is armed again),
    // 0 interrupted (or nothing watched), -1 timed out or failed. Called by one thread at a
    // time.
    int wait(DWORD milliseconds);
    // Wakes a waiting thread, and ends every later wait at once until resume (any thread).
    void interrupt();
    void resume();
    // Releases the watch; the caller makes sure that no thread waits any more.
    void close();
    bool isWatching() const { return changeHandle != nullptr; }
    // The branch really watched (the registry after a fall-back).
    Branch getActiveBranch() const { return active; }

private:
    bool startRegistry();
    bool armRegistry();

    // The change notification or the registry event; null when nothing is watched.
    HANDLE changeHandle;
    // Manual reset: set by interrupt.
    HANDLE stopEvent;
    HKEY key;
    Branch active;
};
