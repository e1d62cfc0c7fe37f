// Starting and ending the desktop stand-in for the tests.
#include "StandInProcess.h"

#include <cstdio>
#include <vector>

namespace {

struct Search
{
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findVisibleProgman(HWND hWnd, LPARAM lParam)
{
    auto search = reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    wchar_t className[32] = {};
    if (owner == search->processId && GetClassNameW(hWnd, className, 32) &&
        wcscmp(className, L"Progman") == 0 && IsWindowVisible(hWnd)) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

StandInProcess::~StandInProcess()
{
    if (!process)
        return;
    // Gone before the next stand-in starts, so that its windows are not found instead.
    if (exitCode() == STILL_ACTIVE && !close(5000)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 60000);
    }
    CloseHandle(process);
}

std::wstring StandInProcess::programPath()
{
    std::wstring path = QUORVEL_BUILD_DIR L"/tools/desktop/desktop.exe";
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

bool StandInProcess::start(const std::wstring& arguments)
{
    if (process)
        return false;
    const std::wstring path = programPath();
    std::wstring line = L"\"" + path + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // Wine's process start fails now and then while many test programs start at once.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt)
            Sleep(200);
        started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &info) != FALSE;
    }
    if (!started) {
        fwprintf(stderr, L"desktop stand-in did not start (error %lu)\n", GetLastError());
        return false;
    }
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    return true;
}

HWND StandInProcess::waitForProgman(DWORD timeoutMs)
{
    if (!process)
        return nullptr;
    const DWORD started = GetTickCount();
    for (;;) {
        Search search = {processId, nullptr};
        EnumWindows(findVisibleProgman, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return hWndProgman = search.found;
        if (static_cast<LONG>(GetTickCount() - started) >= static_cast<LONG>(timeoutMs))
            return nullptr;
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            return nullptr;
    }
}

bool StandInProcess::close(DWORD timeoutMs)
{
    if (!process)
        return false;
    if (hWndProgman)
        PostMessageW(hWndProgman, WM_CLOSE, 0, 0);
    return waitForExit(timeoutMs);
}

bool StandInProcess::waitForExit(DWORD timeoutMs)
{
    return process && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

DWORD StandInProcess::exitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process)
        GetExitCodeProcess(process, &code);
    return code;
}

HWND StandInProcess::shellView() const
{
    return hWndProgman ? FindWindowExW(hWndProgman, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
}

HWND StandInProcess::shellListView() const
{
    const HWND view = shellView();
    return view ? FindWindowExW(view, nullptr, L"SysListView32", L"FolderView") : nullptr;
}
