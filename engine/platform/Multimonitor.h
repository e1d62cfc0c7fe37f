// The process-wide list of the monitors, refreshed from the system's monitor enumeration.
// Slots keep their place across refreshes, so the first resolution seen stays with its slot.
#pragma once

#include "core/DynArray.h"
#include "core/String.h"

#include <windows.h>

namespace WinShell {

class Multimonitor
{
public:
    class Monitor
    {
    public:
        struct Size
        {
            int width;
            int height;
        };

        // Empty: no monitor handle, both sizes (-1, -1), everything else 0.
        Monitor();

        // True when the record holds no monitor.
        bool isEmpty() const { return hMonitor == nullptr; }

        // Fills the record from the system's information on the monitor; deviceContext is the
        // enumeration's. The first fill of a slot also sets initialResolution.
        void fill(HMONITOR monitor, HDC deviceContext);

        // True when the foreground window covers the whole monitor; false when it is ownWindow,
        // one of the shell's desktop windows, a "WorkerW" window, or when it cannot be measured.
        bool isCoveredByForeground(HWND ownWindow) const;

        int primary;
        // Width and height of the monitor's registry display mode.
        Size resolution;
        RECT monitorRect;
        RECT workRect;
        int bitsPerPixel;
        wchar_t deviceName[32];
        HMONITOR hMonitor;
        // The enumeration's device context, released when the refresh ended.
        HDC hDC;
        // The resolution of the first fill of this slot.
        Size initialResolution;
    };

    Multimonitor();

    // The process-wide list, made on first use (empty until refreshed).
    static Multimonitor& instance();

    // Enumerates the monitors into slots 0 to count - 1; later slots keep their contents.
    Multimonitor& refresh();

    // Number of monitors found by the last refresh.
    int getCount() const { return count; }
    // More than one monitor in the list.
    bool hasSeveral() const { return count > 1; }

    // The first of the counted monitors that is the primary one; else an empty record.
    const Monitor& getPrimary();
    // The first counted monitor whose device name equals name exactly (case-sensitive); an
    // empty record when there is none or name is empty.
    const Monitor& findByDeviceName(const String& name);

    // EnumDisplayMonitors callback of refresh: data is the list. Takes the next slot and
    // fills it; always TRUE.
    static BOOL CALLBACK onMonitor(HMONITOR monitor, HDC deviceContext, LPRECT rect, LPARAM data);

    // Element access by index; the slots beyond count hold earlier refreshes' records.
    DynArray<Monitor> monitors;
    int count;

private:
    static const Monitor& emptyMonitor();
};

} // namespace WinShell

#if defined(__i386__)
static_assert(sizeof(MONITORINFOEXW) == 104, "MONITORINFOEXW is 104 bytes");
#endif
