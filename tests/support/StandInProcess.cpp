// Starting and ending the desktop stand-in for the tests.
#include "StandInProcess.h"

#include <tlhelp32.h>

#include <cstdio>
#include <set>
#include <vector>

namespace {

struct Search
{
    DWORD processId;
    HWND found;
};

// Checks the owner as well as the class, since another process may have a Progman window too.
// Returning FALSE stops EnumWindows at the first match.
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

// Whether the image path names the program at `path` (the image has a drive, the build
// folder's path may not).
bool sameProgram(const std::wstring& image, const std::wstring& path)
{
    std::wstring tail = path;
    for (wchar_t& c : tail)
        if (c == L'/')
            c = L'\\';
    // Without its drive, "Z:/b/desktop.exe" becomes "\b\desktop.exe", which matches the end of the
    // image "Z:\b\desktop.exe" in any letter case.
    if (tail.size() > 2 && tail[1] == L':')
        tail.erase(0, 2);
    return image.size() >= tail.size() && _wcsicmp(image.c_str() + image.size() - tail.size(), tail.c_str()) == 0;
}

} // namespace

void endOrphanedProcesses(const std::wstring& path)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    // The whole snapshot is gathered before anything is judged, because a parent may be listed
    // after its child.
    std::vector<PROCESSENTRY32W> entries;
    std::set<DWORD> running;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        entries.push_back(entry);
        running.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    for (const PROCESSENTRY32W& e : entries) {
        // A parent id missing from the snapshot marks an orphan. This process is skipped, as its
        // own parent may have gone too.
        if (running.count(e.th32ParentProcessID) || e.th32ProcessID == GetCurrentProcessId())
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     e.th32ProcessID);
        if (!process)
            continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) && sameProgram(image, path)) {
            fwprintf(stderr, L"ending %ls (process %lu), left by a test program that has gone\n", image,
                     e.th32ProcessID);
            TerminateProcess(process, 1);
            // TerminateProcess returns before the process is gone; the wait, at most 10 seconds,
            // gives its windows time to disappear.
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
    }
}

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
    // The handle is held until destruction, so an object starts one process at most, even when
    // that process has already ended.
    if (process)
        return false;
    const std::wstring path = programPath();
    endOrphanedProcesses(path);
    std::wstring line = L"\"" + path + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    // CreateProcessW may write into the command line, so it gets a modifiable buffer with its own
    // terminating null.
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
    // Holding this handle also keeps the system from giving the process id to another process, so
    // the window search by id stays reliable.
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
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 milliseconds.
        if (static_cast<LONG>(GetTickCount() - started) >= static_cast<LONG>(timeoutMs))
            return nullptr;
        // Serves as the 50 millisecond pause between looks and ends the polling early once the
        // process has exited.
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            return nullptr;
    }
}

bool StandInProcess::close(DWORD timeoutMs)
{
    if (!process)
        return false;
    // The message is posted, not sent, so a hung program cannot block the test beyond the timeout.
    // With no window found yet, this only waits.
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
    // Also the result when no process was started.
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
