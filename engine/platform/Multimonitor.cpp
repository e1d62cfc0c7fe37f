// The monitor list and the foreground-window cover test of a monitor.
#include "platform/Multimonitor.h"

#include "platform/Desktop.h"

#include <string.h>
#include <wchar.h>

namespace WinShell {

// Keeps a reusable array of monitor records and answers questions about them. A refresh runs the
// system's enumeration, whose callback takes the next slot and has it filled; the lookups then
// walk only the counted slots and fall back to one shared empty record. Before the first refresh
// the count is 0, so each lookup yields that empty record. Lookups return references into the list
// itself, so a later refresh can change what a kept reference shows.
Multimonitor::Monitor::Monitor()
    : primary(0), resolution{-1, -1}, monitorRect{0, 0, 0, 0}, workRect{0, 0, 0, 0}, bitsPerPixel(0),
      deviceName{}, hMonitor(nullptr), hDC(nullptr), initialResolution{-1, -1}
{
}

void Multimonitor::Monitor::fill(HMONITOR monitor, HDC deviceContext)
{
    hMonitor = monitor;
    hDC = deviceContext;

    MONITORINFOEXW info;
    memset(&info, 0, sizeof(info));
    // The size tells GetMonitorInfoW that this is the extended structure; with the plain
    // MONITORINFO size it would not fill szDevice.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
    monitorRect = info.rcMonitor;
    workRect = info.rcWork;
    const int nameUnits = sizeof(deviceName) / sizeof(deviceName[0]);
    memcpy(deviceName, info.szDevice, sizeof(deviceName));
    deviceName[nameUnits - 1] = 0;

    bitsPerPixel = GetDeviceCaps(deviceContext, BITSPIXEL);

    DEVMODEW mode;
    memset(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsW(deviceName, ENUM_REGISTRY_SETTINGS, &mode);
    resolution.width = int(mode.dmPelsWidth);
    resolution.height = int(mode.dmPelsHeight);

    // The constructor's -1, -1 marks a slot never filled. After a first fill of 1920 by 1080, a
    // later one of 1280 by 720 changes resolution only.
    if (initialResolution.width == -1 && initialResolution.height == -1)
        initialResolution = resolution;
}

bool Multimonitor::Monitor::isCoveredByForeground(HWND ownWindow) const
{
    const HWND foreground = GetForegroundWindow();
    const Desktop& desktop = Desktop::instance();
    if (foreground == ownWindow || foreground == desktop.hWndDesktop || foreground == desktop.hWndProgman ||
        foreground == desktop.hWndShellDLL || foreground == desktop.hWndSysListView)
        return false;

    RECT rect;
    if (!GetWindowRect(foreground, &rect))
        return false;
    // Reaching past the edges still counts: on a monitor from 0 to 1920, a window from -8 to 1928
    // covers the width.
    if (rect.left > monitorRect.left || rect.right < monitorRect.right || rect.top > monitorRect.top ||
        rect.bottom < monitorRect.bottom)
        return false;

    wchar_t name[260] = {};
    GetClassNameW(foreground, name, 260);
    return wcscmp(name, L"WorkerW") != 0;
}

Multimonitor::Multimonitor() : count(0)
{
}

Multimonitor& Multimonitor::instance()
{
    static Multimonitor list;
    return list;
}

Multimonitor& Multimonitor::refresh()
{
    count = 0;
    HDC screen = GetDC(nullptr);
    // Runs the callback for each monitor before it returns. The screen context must be given,
    // since without one the callback gets a null context and fill could not read the color depth.
    EnumDisplayMonitors(screen, nullptr, onMonitor, reinterpret_cast<LPARAM>(this));
    Sleep(30);
    ReleaseDC(nullptr, screen);
    return *this;
}

BOOL CALLBACK Multimonitor::onMonitor(HMONITOR monitor, HDC deviceContext, LPRECT, LPARAM data)
{
    Multimonitor* list = data ? reinterpret_cast<Multimonitor*>(data) : &instance();
    Monitor* slot = list->monitors.at(list->count);
    if (!slot)
        return TRUE;
    ++list->count;
    slot->fill(monitor, deviceContext);
    return TRUE;
}

const Multimonitor::Monitor& Multimonitor::emptyMonitor()
{
    static const Monitor empty;
    return empty;
}

const Multimonitor::Monitor& Multimonitor::getPrimary()
{
    for (int i = 0; i < count; ++i) {
        const Monitor* monitor = monitors.at(i);
        if (monitor && monitor->primary)
            return *monitor;
    }
    return emptyMonitor();
}

const Multimonitor::Monitor& Multimonitor::findByDeviceName(const String& name)
{
    if (name.isEmpty())
        return emptyMonitor();
    for (int i = 0; i < count; ++i) {
        const Monitor* monitor = monitors.at(i);
        // Comparing lengths first keeps wmemcmp inside both texts and stops a prefix from
        // matching, such as DISPLAY1 against DISPLAY10.
        if (monitor && int(wcslen(monitor->deviceName)) == name.getLength() &&
            wmemcmp(monitor->deviceName, name.getText(), size_t(name.getLength())) == 0)
            return *monitor;
    }
    return emptyMonitor();
}

} // namespace WinShell
