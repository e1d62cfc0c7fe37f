// The supplied monitors, made from the system's primary monitor.
#include "SuppliedMonitors.h"

#include <cwchar>

// Replaces the entries of the process-wide monitor list with two test monitors. Each starts as a
// copy of the system's primary monitor, so fields not set here keep its values; the second begins
// at x = 400, where the first ends.
const wchar_t* const firstMonitor = L"\\\\.\\DISPLAY1";
const wchar_t* const secondMonitor = L"\\\\.\\DISPLAY2";

WinShell::Multimonitor& supplyMonitors(bool onlyFirst)
{
    WinShell::Multimonitor& list = WinShell::Multimonitor::instance().refresh();
    // Taken by value, since filling the slots may overwrite the entry it came from.
    WinShell::Multimonitor::Monitor first = list.getPrimary();
    for (int i = 0; i < 2; ++i) {
        WinShell::Multimonitor::Monitor* slot = list.monitors.at(i);
        *slot = first;
        slot->primary = i == 0;
        wcscpy(slot->deviceName, i == 0 ? firstMonitor : secondMonitor);
        slot->monitorRect = {400 * i, 0, 400 * i + 400, 300};
        slot->workRect = {400 * i, 0, 400 * i + 400, 280};
    }
    list.count = onlyFirst ? 1 : 2;
    return list;
}
