// Win32 helpers shared by the dialogs: controls cut into a shaped window's region, the
// monitor combo box, the room-folder browser and line lists from the maker's web server.
#include "dialogs/Dialog.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "dialogs/DialogHost.h"

#include "platform/HTTPClient.h"
#include "platform/ItemIDList.h"
#include "platform/ModuleInstance.h"
#include "platform/Multimonitor.h"
#include "platform/OSVersion.h"

#include <cwchar>

namespace {

// The control, with its rectangle (corners cut by one pixel) added to region.
HWND createRegionChild(const wchar_t* className, const wchar_t* caption, DWORD style, HWND parent, HRGN region,
                       int x, int y, int width, int height, int id)
{
    // For a child window the menu parameter carries the control's id, which later comes back in
    // messages such as WM_COMMAND. The cast through INT_PTR widens the int to pointer size first.
    HWND child = CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 programModule(), nullptr);
    // Without a region the control is only created. A given region must already exist, even if
    // empty, because CombineRgn adds to it; one region can so gather several controls.
    if (region) {
        // The right and bottom edges of a region are exclusive. For x 10, y 20, width 150 and
        // height 40, wide spans (12, 21) to (158, 59) and tall (11, 22) to (159, 58): together
        // they drop the outermost pixel line and the four corner pixels inside it.
        HRGN wide = CreateRectRgn(x + 2, y + 1, x + width - 2, y + height - 1);
        HRGN tall = CreateRectRgn(x + 1, y + 2, x + width - 1, y + height - 2);
        CombineRgn(region, region, wide, RGN_OR);
        CombineRgn(region, region, tall, RGN_OR);
        DeleteObject(wide);
        DeleteObject(tall);
    }
    return child;
}

} // namespace

void Dialog::registerPopupClass(const wchar_t* className, WNDPROC procedure, COLORREF background)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = OSVersion::instance().isWindowsXP() ? 0 : CS_DROPSHADOW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = programModule();
    windowClass.hbrBackground = CreateSolidBrush(background);
    windowClass.lpszClassName = className;
    // Registration fails when the class already exists, for example. No class has taken the brush
    // then, so it is freed here.
    if (!RegisterClassExW(&windowClass))
        DeleteObject(windowClass.hbrBackground);
}

void Dialog::unregisterPopupClass(const wchar_t* className)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // Windows refuses to unregister a class that still has a window, so callers destroy their
    // popup first. A class that is not registered is left alone.
    if (GetClassInfoExW(programModule(), className, &windowClass) && UnregisterClassW(className, programModule()))
        DeleteObject(windowClass.hbrBackground);
}

HWND Dialog::createVerticalScrollBar(HWND parent, HRGN region, int x, int y, int width, int height, int id)
{
    return createRegionChild(L"SCROLLBAR", L"", SBS_VERT, parent, region, x, y, width, height, id);
}

HWND Dialog::createHorizontalScrollBar(HWND parent, HRGN region, int x, int y, int width, int height, int id)
{
    return createRegionChild(L"SCROLLBAR", L"", SBS_HORZ, parent, region, x, y, width, height, id);
}

HWND Dialog::createButton(HWND parent, HRGN region, int x, int y, int width, int height, int id,
                          const wchar_t* caption)
{
    return createRegionChild(L"BUTTON", caption ? caption : L"", 0, parent, region, x, y, width, height, id);
}

void Dialog::fillMonitorCombo(Window* window, HWND combo)
{
    // Emptied first, so that filling the same combo box again does not list monitors twice.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    const wchar_t* own = window ? DialogHost::instance->getMonitor(window).deviceName : L"";
    for (int i = 0; i < monitors.getCount(); ++i) {
        const WinShell::Multimonitor::Monitor* monitor = monitors.monitors.at(i);
        // A null record ends the listing instead of being skipped.
        if (!monitor)
            break;
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(monitor->deviceName));
        if (wcscmp(monitor->deviceName, own) == 0)
            SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(monitor->deviceName));
    }
}

bool Dialog::selectRoomFolder(HWND dialogWindow, int nameId, int pathId)
{
    wchar_t displayName[ItemIDList::nameSize] = {};
    wchar_t path[ItemIDList::nameSize] = {};
    ItemIDList chosen;
    // When the browser returns false, both controls keep the text they had.
    if (!chosen.browseForFolder(dialogWindow, LanguageManager::getText(L"RoomSelFolder"), displayName, path, nullptr))
        return false;
    SetDlgItemTextW(dialogWindow, nameId, displayName);
    SetDlgItemTextW(dialogWindow, pathId, path);
    return true;
}

String Dialog::requestText(const wchar_t* path)
{
    return Network::HTTPClient::requestText(ProgramHost::webHost(), String(path));
}

// Cuts text at line feeds and copies each piece into the buffer that element returns for its
// index; the result is the number of lines stored. One leading feed is skipped, and a feed at the
// very end adds no empty line, but empty lines in between count: "\na\n\nb\n" gives "a", "" and
// "b", so 3.
int Dialog::splitLines(const String& text, int capacity, wchar_t* (*element)(void* lines, int index), void* lines)
{
    const wchar_t* start = text.getText();
    const wchar_t* end = start + text.getLength();
    if (start == end)
        return 0;
    if (*start == L'\n')
        ++start;
    int count = 0;
    for (;;) {
        const wchar_t* feed = start;
        while (feed < end && *feed != L'\n')
            ++feed;
        if (feed == end && start == end)
            break;
        // The callback can end the split early by returning null, which is how a caller limits the
        // number of lines. A capacity below 1 has no room for the terminator and stores nothing.
        wchar_t* target = capacity > 0 ? element(lines, count) : nullptr;
        if (!target)
            break;
        // Capacity includes the terminating zero: with capacity 5 the line "abcdefg" is stored as
        // "abcd", and the rest of it is dropped.
        const size_t length = size_t(feed - start) < size_t(capacity - 1) ? size_t(feed - start) : size_t(capacity - 1);
        wmemcpy(target, start, length);
        target[length] = 0;
        ++count;
        // The last line had no feed, so stepping past it would leave the text.
        if (feed == end)
            break;
        start = feed + 1;
    }
    return count;
}
