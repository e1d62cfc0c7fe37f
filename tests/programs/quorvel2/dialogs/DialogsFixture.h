// Test tools of the dialog tests: the program's singletons over the desktop stand-in with
// two supplied monitors, a room and a window on each, and the dialog registry.
#pragma once

#include "ProgramWindows.h"

#include "shell/Window.h"

#include <windows.h>

#include <string>

// A visible dialog of this thread that has a control of that id; null when there is none.
HWND findDialogWithControl(int controlId);
// The window's text.
std::wstring windowText(HWND window);
// Whether the window's screen rectangle is free of other visible top-level windows (its own
// owned windows aside).
bool uncovered(HWND window);
// The whole file; empty when it cannot be read.
std::string readFile(const std::wstring& path);
