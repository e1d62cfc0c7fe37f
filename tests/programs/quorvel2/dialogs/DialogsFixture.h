// Test tools of the dialog tests: the program's singletons over the desktop stand-in with
// two supplied monitors, a room and a window on each, and the dialog registry.
#pragma once

#include "shell/Window.h"

#include "platform/Multimonitor.h"

#include <windows.h>

#include <string>

// The process-wide list holding two monitors, 400 x 300 side by side, a 20-pixel bar at the
// bottom; what the window manager's monitor refresh returns during the tests.
WinShell::Multimonitor& suppliedMonitors();
// The windows on the first and the second monitor.
Window* firstWindow();
Window* secondWindow();

// A clock the test sets; the performance dialog's measurement reads it.
struct TestClock
{
    static DWORD now;
    static DWORD read() { return now; }
};

// A visible dialog of this thread that has a control of that id; null when there is none.
HWND findDialogWithControl(int controlId);
// The window's text.
std::wstring windowText(HWND window);
// The whole file; empty when it cannot be read.
std::string readFile(const std::wstring& path);
