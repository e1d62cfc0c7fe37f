// The desktop stand-in (tools/desktop/desktop.exe of the build folder) for the benchmarks whose
// frames reach the screen through the frame bridge: started with a quit event of its own, its
// shell view's list view found, and ended again.
#pragma once

#include <windows.h>

#include <string>

class StandInDesktop
{
public:
    StandInDesktop() = default;
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;
    ~StandInDesktop() { stop(); }

    // Starts the stand-in and waits up to 30 s for its list view; false when it does not come.
    bool start()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring program = path;
        program = program.substr(0, program.find_last_of(L"\\/")) + L"\\..\\tools\\desktop\\desktop.exe";
        const std::wstring quitName = L"QuorvelBenchDesktopQuit" + std::to_wstring(GetCurrentProcessId());
        quit = CreateEventW(nullptr, TRUE, FALSE, quitName.c_str());
        std::wstring line = L"\"" + program + L"\" /noshellwindow /quitevent:" + quitName;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return false;
        for (int tries = 0; tries < 300 && !listView; ++tries) {
            Sleep(100);
            listView = findListView(process.dwProcessId);
        }
        return listView != nullptr;
    }

    // Asks the stand-in to end (ending it after 10 s).
    void stop()
    {
        if (quit) {
            SetEvent(quit);
            if (process.hProcess && WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(quit);
            quit = nullptr;
        }
        if (process.hProcess) {
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            process = PROCESS_INFORMATION();
        }
        listView = nullptr;
    }

    // The list view of the stand-in's shell view: the parent of a desktop program's window.
    HWND getListView() const { return listView; }

private:
    static HWND findListView(DWORD owner)
    {
        struct Search
        {
            DWORD process;
            HWND found;
        } search = {owner, nullptr};
        EnumWindows(
            [](HWND hWnd, LPARAM lParam) {
                auto s = reinterpret_cast<Search*>(lParam);
                DWORD process = 0;
                GetWindowThreadProcessId(hWnd, &process);
                if (process != s->process || !IsWindowVisible(hWnd))
                    return TRUE;
                const HWND defView = FindWindowExW(hWnd, nullptr, L"SHELLDLL_DefView", nullptr);
                s->found = defView ? FindWindowExW(defView, nullptr, L"SysListView32", L"FolderView") : nullptr;
                return s->found ? FALSE : TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION process = {};
    HANDLE quit = nullptr;
    HWND listView = nullptr;
};
