// The program's icon in the notification area: one NOTIFYICONDATAW record of the
// version-2 size, added and removed through the shell.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <stdint.h>

class String;

class SystemTray
{
public:
    // Id of the icon and the message the owner receives (mouse message in lParam).
    static const UINT iconId = 1;
    static const UINT callbackMessage = WM_USER + 1;
    static const int addTries = 10;

    // All bytes 0.
    SystemTray();

    // Fills the record (owner, icon, tip cut to 127 characters) and adds the icon, trying
    // up to addTries times 100 ms apart; then shows its toolbar button if the shell hid it.
    // True when the shell took the icon.
    bool add(HWND owner, HICON icon, const String& tip);
    // Removes the icon; true when the shell removed it.
    bool remove();
    // The icon's button on the shell's notification-area toolbar, in screen coordinates;
    // all 0 when the toolbar, the shell's process or the button cannot be had, or the
    // shell is a 64-bit process. A hidden button is shown.
    RECT findButtonRect();

    // The record handed to the shell (for reading).
    const NOTIFYICONDATAW& getRecord() const { return record; }

    // The shell call; tests replace it.
    static BOOL(WINAPI* notifyIcon)(DWORD message, PNOTIFYICONDATAW data);

private:
    NOTIFYICONDATAW record;
    uint32_t reserved;
};
