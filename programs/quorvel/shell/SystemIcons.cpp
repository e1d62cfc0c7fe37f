// The mirror of Explorer's values that hide the system icons of the desktop: one REG_DWORD
// per icon's CLSID, 1 hidden, under HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE.
#include "shell/Settings.h"

#include "shell/Quorvel.h"

#include "platform/ShellServices.h"

// Keeps the visibility of the desktop's system icons in two arrays, the working state and a copy
// to return to, and mirrors the working state into the registry. A refresh reads the registry and
// then takes the copy; a single change is written at once, and a restore puts the copy back and
// writes all icons. The registry stores "hidden" while the arrays store "shown", so the value is
// inverted both ways. Reading uses the first of these keys, writing goes to both.
const wchar_t Settings::SystemIcons::newStartPanel[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
const wchar_t Settings::SystemIcons::classicStartMenu[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\ClassicStartMenu";

namespace {

// The shell's special-folder entries of My Computer, Recycle Bin, My Documents, My Network
// Places, the user's files, Control Panel, Network and Internet Explorer.
const int folderEntries[Settings::SystemIcons::count] = {0, 1, 5, 4, 10, 7, 6, 3};
const int recycleBin = 1;

// The key under HKEY_CURRENT_USER, else under HKEY_LOCAL_MACHINE; null when neither opens.
HKEY openEither(const wchar_t* subKey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, access, &key) == ERROR_SUCCESS)
        return key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, access, &key) == ERROR_SUCCESS)
        return key;
    return nullptr;
}

} // namespace

Settings::SystemIcons::SystemIcons() : shown(), saved(), changed(0)
{
    // The same defaults that read() assumes for missing values, so a first read of an empty key
    // reports no difference.
    shown[recycleBin] = 1;
    saved[recycleBin] = 1;
}

const wchar_t* Settings::SystemIcons::clsid(int index)
{
    return index >= 0 && index < count ? WinShell::specialFolderClsid(folderEntries[index]) : L"";
}

int Settings::SystemIcons::read()
{
    HKEY key = openEither(newStartPanel, KEY_READ);
    if (!key)
        return 0;
    int differs = 0;
    for (int i = 0; i < count; ++i) {
        // A missing or wrongly sized value counts as hidden, except for the Recycle Bin, which
        // counts as shown.
        DWORD hidden = i == recycleBin ? 0 : 1;
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(key, clsid(i), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value)
            hidden = value;
        const int32_t nowShown = hidden ? 0 : 1;
        if (nowShown != shown[i])
            differs = 1;
        shown[i] = nowShown;
    }
    RegCloseKey(key);
    return differs;
}

void Settings::SystemIcons::refresh()
{
    // A pending change skips the reading, whose 0 could otherwise erase it before takeChanged()
    // collects it.
    if (changed != 1)
        changed = read();
    for (int i = 0; i < count; ++i)
        saved[i] = shown[i];
}

int Settings::SystemIcons::takeChanged()
{
    const int32_t result = changed;
    changed = 0;
    return result;
}

void Settings::SystemIcons::write(int index)
{
    const DWORD hidden = shown[index] ? 0 : 1;
    for (const wchar_t* subKey : {newStartPanel, classicStartMenu}) {
        // Each key is looked up by itself, so one may be written under the user and the other
        // under the machine.
        HKEY key = openEither(subKey, KEY_SET_VALUE | READ_CONTROL);
        if (!key)
            continue;
        RegSetValueExW(key, clsid(index), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hidden), sizeof hidden);
        RegCloseKey(key);
    }
}

void Settings::SystemIcons::setShown(int index, int flag)
{
    if (index < 0 || index >= count)
        return;
    shown[index] = flag;
    write(index);
}

void Settings::SystemIcons::restore()
{
    for (int i = 0; i < count; ++i)
        shown[i] = saved[i];
    applyAll();
}

void Settings::SystemIcons::applyAll()
{
    for (int i = 0; i < count; ++i)
        write(i);
    // One refresh after all values are written; setShown() leaves the workspace alone.
    if (quorvel)
        quorvel->workspace.refresh();
}
