// Explorer's "HideDesktopIcons" values of the system desktop items, read and written.
#include "rooms/RoomSettings.h"

#include "platform/ShellServices.h"

namespace {

// Entries of the shell's special-folder table, in item order.
const int itemClsids[Room::Settings::SystemIcons::itemCount] = {0, 1, 5, 4, 10, 7, 6, 3};
// Index of the Recycle Bin, which a missing value shows.
const int recycleBinItem = 1;

} // namespace

// Runs parallel to itemClsids: the same index gives an item's bit and its value name. Index 1, the
// Recycle Bin, has bit 0x8.
const int32_t Room::Settings::SystemIcons::itemBits[itemCount] = {0x4, 0x8, 0x10, 0x20, 0x40, 0x100, 0x200, 0x400};

Room::Settings::SystemIcons::SystemIcons()
    : newStartPanelKey(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel"),
      classicStartMenuKey(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\ClassicStartMenu"),
      roots{HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}, shown(0)
{
}

bool Room::Settings::SystemIcons::read()
{
    HKEY key = 0;
    // The machine's key is tried only when the user's key does not open; a value missing from an
    // opened user's key is not looked up in the machine's.
    if (RegOpenKeyExW(roots[0], newStartPanelKey.getText(), 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExW(roots[1], newStartPanelKey.getText(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    int32_t bits = 0;
    for (int i = 0; i < itemCount; ++i) {
        // A missing value counts as hidden except for the Recycle Bin, so a key without any of the
        // values yields 0x8.
        DWORD value = i == recycleBinItem ? 0 : 1;
        DWORD stored = 0;
        // Set anew for each item, because the query overwrites it with the size it found.
        DWORD size = sizeof(stored);
        DWORD type = 0;
        if (RegQueryValueExW(key, WinShell::specialFolderClsid(itemClsids[i]), nullptr, &type,
                             reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
            size == sizeof(stored))
            value = stored;
        if (value == 0)
            bits |= itemBits[i];
    }
    RegCloseKey(key);
    // Compared before the old bits are replaced; the first read of a new object compares with 0.
    bool changed = bits != shown;
    shown = bits;
    return changed;
}

void Room::Settings::SystemIcons::write()
{
    for (int i = 0; i < itemCount; ++i)
        writeValue(WinShell::specialFolderClsid(itemClsids[i]), isShown(itemBits[i]) ? 0 : 1);
}

void Room::Settings::SystemIcons::writeValue(const wchar_t* valueName, int32_t value)
{
    const String* keys[2] = {&newStartPanelKey, &classicStartMenuKey};
    for (const String* keyPath : keys) {
        for (HKEY root : roots) {
            HKEY key = 0;
            // A root whose key does not open for writing passes the turn to the next root.
            if (RegOpenKeyExW(root, keyPath->getText(), 0, KEY_SET_VALUE | READ_CONTROL, &key) != ERROR_SUCCESS)
                continue;
            DWORD stored = DWORD(value);
            RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
            RegCloseKey(key);
            // Leaves only the loop over the roots, so the second key path still gets its value;
            // write thus stores at most 8 * 2 = 16 values.
            break;
        }
    }
}

Room::Settings::SystemIcons& Room::Settings::SystemIcons::setShown(int32_t bit, bool on)
{
    if (on)
        shown |= bit;
    else
        shown &= ~bit;
    // Returning the object allows chained calls: from 0x4, setting 0x8 and then clearing 0x4
    // leaves 0x8.
    return *this;
}
