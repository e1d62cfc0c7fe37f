// A monitor list the tests supply in place of the system's single Xvfb screen.
#pragma once

#include "platform/Multimonitor.h"

// The two supplied monitors: 400 x 300 each, side by side, a 20-pixel bar at the bottom.
extern const wchar_t* const firstMonitor;
extern const wchar_t* const secondMonitor;
// Fills the process-wide monitor list with the two monitors (only the first when onlyFirst)
// and gives the list.
WinShell::Multimonitor& supplyMonitors(bool onlyFirst = false);
