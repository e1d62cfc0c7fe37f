// The main window's class, its creation as a child of the shell's desktop window, its fit to
// the chosen monitor or to all monitors, and the take-over of the shell's desktop.
#include "shell/Quorvel.h"

#include "shell/Settings.h"

#include "core/CrashTrace.h"
#include "platform/Desktop.h"

#include <wchar.h>

// Places the main window inside the shell's desktop window and keeps it fitted to one monitor's
// work area or to the union of several monitors. Creation and a display choice force a fit; an
// unforced one ends early while the shell's window keeps its rectangle. The fit turns a screen
// rectangle into the shell window's client coordinates and leaves it in windowRect, which creation
// and later moves use. It also decides whether the shell's wallpaper goes off or comes back.
TRACE_FILE(L"shell/Placement.cpp");

namespace {

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

bool Quorvel::registerClass()
{
    WNDCLASSW& windowClass = window.windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(iconResource));
    windowClass.hCursor = cursorHandle;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszMenuName = nullptr;
    return window.registerClass(String(windowClassName)) != 0;
}

bool Quorvel::createMainWindow()
{
    TRACE_HERE();
    if (window.getHandle())
        window.destroyWindow(true);
    // Set before the fit, so switchWallpaperOff() only records the wish and leaves the wallpaper
    // alone. The fit must also precede the creation, which takes its position and size from
    // windowRect.
    wallpaperOffSuppressed = 1;
    fitToMonitor(0);
    window.create(String(getProductName()), WS_CHILD | WS_VISIBLE, windowRect.left, windowRect.top,
                  windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, shellWindow, nullptr,
                  nullptr);
    if (!window.getHandle())
        return false;
    window.show(showCommand);
    window.update();
    return true;
}

void Quorvel::selectDisplay(const WinShell::Multimonitor::Monitor* record)
{
    if (record) {
        // Leaving the all-monitors mode counts as a change even when the device is the same, so
        // the old mode is read before it is cleared below.
        monitorChanged = multimonitor || wcscmp(record->deviceName, monitor.deviceName) != 0;
        monitor = *record;
        multimonitor = 0;
    } else {
        monitorChanged = !multimonitor;
        multimonitor = 1;
    }
    fitToMonitor(1);
}

void Quorvel::fitToMonitor(int force)
{
    if (!shellWindow)
        return;
    RECT shell;
    if (!GetWindowRect(shellWindow, &shell))
        return;
    if (!force && sameRect(shell, shellRect))
        return;
    shellRect = shell;
    refreshMonitors();
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    RECT target = {0, 0, 0, 0};
    if (multimonitor) {
        if (monitors.hasSeveral()) {
            target = monitors.monitors.at(0)->monitorRect;
            for (int i = 1; i < monitors.getCount(); ++i)
                UnionRect(&target, &target, &monitors.monitors.at(i)->monitorRect);
            switchWallpaperOff();
        } else {
            // With a single monitor left the mode drops here, and the test below then runs the
            // one-monitor fit in the same call.
            multimonitor = 0;
            monitorChanged = 1;
        }
    }
    if (!multimonitor) {
        const String stored = settings ? settings->getDisplayDevice() : String();
        const WinShell::Multimonitor::Monitor* found = &monitors.findByDeviceName(stored);
        if (found->isEmpty()) {
            // A stored name that is not found gets one more look after 200 ms, because the
            // fallback to the primary monitor is written back to the settings below.
            Sleep(200);
            refreshMonitors();
            found = &monitors.findByDeviceName(stored);
            if (found->isEmpty())
                found = &monitors.getPrimary();
        }
        const RECT before = monitor.monitorRect;
        monitor = *found;
        target = monitor.workRect;
        if (settings && stringsDiffer(stored, String(monitor.deviceName)))
            settings->setDisplayDevice(String(monitor.deviceName));
        if (!sameRect(before, monitor.monitorRect))
            monitorChanged = 1;
        if (monitors.hasSeveral())
            restoreWallpaper();
        else
            switchWallpaperOff();
    }
    // A child window is placed in its parent's client coordinates. If the shell's client area
    // starts at screen x -1920, a monitor at x 0 becomes 1920 here.
    MapWindowPoints(nullptr, shellWindow, reinterpret_cast<POINT*>(&target), 2);
    RECT client;
    GetClientRect(shellWindow, &client);
    // Clipped to the shell's client area: a target reaching to 2000 in a client 1920 wide ends at
    // 1920.
    RECT cut = {target.left > client.left ? target.left : client.left, target.top > client.top ? target.top : client.top,
                target.right < client.right ? target.right : client.right,
                target.bottom < client.bottom ? target.bottom : client.bottom};
    if (!force && sameRect(cut, windowRect))
        return;
    windowRect = cut;
    if (window.getHandle())
        SetWindowPos(window.getHandle(), HWND_TOP, cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top,
                     SWP_NOOWNERZORDER);
}

void Quorvel::takeOverDesktop()
{
    Desktop& desktop = Desktop::instance();
    desktop.disableActiveDesktop();
    desktop.hideIcons();
}

void Quorvel::releaseDesktop()
{
    Desktop::instance().showIcons();
    // Active Desktop stays off: its items were unchecked, and nothing records the earlier state.
}

void Quorvel::switchWallpaperOff()
{
    wallpaperOffWanted = 1;
    if (wallpaperOffSuppressed || wallpaperOff)
        return;
    Desktop::instance().removeWallpaper();
    wallpaperOff = 1;
}

void Quorvel::restoreWallpaper()
{
    // Undoes only a removal made by switchWallpaperOff(), so repeated fits do not write the
    // wallpaper again.
    if (!wallpaperOff)
        return;
    Desktop::instance().restoreWallpaper();
    Desktop::instance().writeTileWallpaper();
    wallpaperOff = 0;
}
