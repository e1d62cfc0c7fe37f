// Starts the desktop stand-in (desktop.exe of the build folder) and finds its Program Manager window.
#pragma once

#include <windows.h>

#include <string>

// Ends every process of the program at `path` whose parent has gone: a test program killed at
// its timeout leaves the stand-in and the desktop programs it started, whose windows a later
// test would find instead of its own. Processes of running test programs are left alone.
void endOrphanedProcesses(const std::wstring& path);

class StandInProcess
{
public:
    StandInProcess() = default;
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;
    // Closes a process still running, and kills it when it does not end.
    ~StandInProcess();

    // The stand-in's path in the build folder.
    static std::wstring programPath();

    // Starts the program with `arguments`; false when it could not be started.
    bool start(const std::wstring& arguments = L"");

    // Polls until the process shows its Progman window; null when it does not within
    // `timeoutMs` or the process ended.
    HWND waitForProgman(DWORD timeoutMs = 30000);

    // Asks the program to end by closing its Progman window; true when it ended in time.
    bool close(DWORD timeoutMs = 10000);

    // True when the process ended within `timeoutMs`.
    bool waitForExit(DWORD timeoutMs = 10000);

    // The exit code; STILL_ACTIVE while it runs.
    DWORD exitCode() const;

    DWORD id() const { return processId; }
    HWND progman() const { return hWndProgman; }
    // The Progman window's shell view (SHELLDLL_DefView) and its list view, the parent of a
    // desktop program's window; null before waitForProgman found the window.
    HWND shellView() const;
    HWND shellListView() const;

private:
    HANDLE process = nullptr;
    DWORD processId = 0;
    HWND hWndProgman = nullptr;
};
