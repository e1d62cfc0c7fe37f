// The desktop-background watch: a registry notification or a folder change notification,
// waited on together with a stop event.
#include "platform/WallpaperWatcher.h"

#include "platform/OSVersion.h"

#include <wchar.h>

namespace {

// Waits for a sign that the desktop background may have changed. start picks the folder or the
// registry as source and leaves its waitable handle in changeHandle; wait blocks on that handle
// together with stopEvent and arms the source again after a hit. active records which source is
// live, because arming and closing differ between them. stopEvent lives as long as the object, so
// an interrupt outlasts close and start until resume clears it.
const wchar_t* const desktopKey = L"Control Panel\\Desktop\\";

} // namespace

WallpaperWatcher::Branch WallpaperWatcher::branchForSystem()
{
    OSVersion& version = OSVersion::instance();
    return (version.isWindows7() || version.isWindows8()) ? folderBranch : registryBranch;
}

String WallpaperWatcher::readWallpaperPath()
{
    HKEY desktop = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, desktopKey, 0, KEY_READ, &desktop) != ERROR_SUCCESS)
        return String();
    wchar_t buffer[MAX_PATH + 1] = L"";
    // Keeps one wide character free for the terminator: the buffer's 261 characters are 522 bytes,
    // so 520 are offered. A longer value makes the query fail and the result is empty.
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(desktop, L"Wallpaper", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(desktop);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return String();
    // The stored text need not end with a zero.
    buffer[bytes / sizeof(wchar_t) <= MAX_PATH ? bytes / sizeof(wchar_t) : MAX_PATH] = 0;
    return String(buffer);
}

String WallpaperWatcher::folderOf(const String& path)
{
    const wchar_t* text = path.getText();
    // A forward slash wins even when a backslash comes later: "C:/pics\a.jpg" gives "C:", while
    // "C:\pics\a.jpg" gives "C:\pics".
    const wchar_t* cut = wcsrchr(text, L'/');
    if (!cut)
        cut = wcsrchr(text, L'\\');
    if (!cut)
        return String();
    String folder;
    folder.assignCounted(int(cut - text), text);
    return folder;
}

WallpaperWatcher::WallpaperWatcher()
    : changeHandle(nullptr), stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)), key(nullptr),
      active(registryBranch)
{
}

WallpaperWatcher::~WallpaperWatcher()
{
    close();
    if (stopEvent)
        CloseHandle(stopEvent);
}

bool WallpaperWatcher::start(Branch branch, const String& wallpaperPath)
{
    close();
    if (branch == folderBranch) {
        const String folder = folderOf(wallpaperPath);
        if (!folder.isEmpty()) {
            HANDLE change = FindFirstChangeNotificationW(folder.getText(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
            // An empty or unusable folder gives INVALID_HANDLE_VALUE, which must never be waited on.
            if (change && change != INVALID_HANDLE_VALUE) {
                changeHandle = change;
                active = folderBranch;
                return true;
            }
        }
    }
    return startRegistry();
}

bool WallpaperWatcher::startRegistry()
{
    // Set before anything can fail, so that close releases the event with CloseHandle and not as a
    // folder notification.
    active = registryBranch;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, desktopKey, 0, KEY_NOTIFY | KEY_READ, &key) != ERROR_SUCCESS) {
        key = nullptr;
        return false;
    }
    // Unnamed and per watcher: a named event would be shared by every frame.
    changeHandle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!changeHandle || !armRegistry()) {
        close();
        return false;
    }
    return true;
}

bool WallpaperWatcher::armRegistry()
{
    // Covers the values of the key and its subkeys, so a wake-up does not prove that "Wallpaper"
    // itself changed.
    return RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, changeHandle, TRUE) == ERROR_SUCCESS;
}

int WallpaperWatcher::wait(DWORD milliseconds)
{
    if (!changeHandle || !stopEvent)
        return 0;
    // The stop event comes first because the lowest signalled index is reported: with both set,
    // wait returns 0 and the change stays pending for a later wait.
    HANDLE handles[2] = {stopEvent, changeHandle};
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, milliseconds);
    if (result == WAIT_OBJECT_0)
        return 0;
    if (result != WAIT_OBJECT_0 + 1)
        return -1;
    // Both sources must be armed again after a report; doing it before returning lets a change
    // made while the caller handles this one end the next wait.
    if (active == folderBranch)
        FindNextChangeNotification(changeHandle);
    else
        armRegistry();
    return 1;
}

void WallpaperWatcher::interrupt()
{
    if (stopEvent)
        SetEvent(stopEvent);
}

void WallpaperWatcher::resume()
{
    if (stopEvent)
        ResetEvent(stopEvent);
}

void WallpaperWatcher::close()
{
    if (changeHandle) {
        if (active == folderBranch)
            FindCloseChangeNotification(changeHandle);
        else
            CloseHandle(changeHandle);
        changeHandle = nullptr;
    }
    if (key) {
        RegCloseKey(key);
        key = nullptr;
    }
}
