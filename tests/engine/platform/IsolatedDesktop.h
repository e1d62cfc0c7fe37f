// A desktop of the test program's own: window searches made from it see only the windows
// made there (by the test, or by a desktop stand-in started from it), not those of other
// programs running at the same time. The shell window stays one for the whole session.
#pragma once

#include <windows.h>

#include <functional>

namespace IsolatedDesktop {

// Runs body on the desktop's thread (one for the program) and waits for it. Programs started
// by that thread open their windows there too. False when the desktop or the thread could
// not be made (body did not run).
bool run(const std::function<void()>& body);

// The registered shell window when it is a live window; null otherwise.
HWND liveShellWindow();

// Waits until no live shell window is registered (one of another test program ends);
// false when one is still there after timeoutMs.
bool waitUntilNoShellWindow(DWORD timeoutMs = 30000);

} // namespace IsolatedDesktop
