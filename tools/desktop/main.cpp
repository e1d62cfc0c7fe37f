// desktop.exe: stands in for the Windows shell's desktop window where the system has none.
//   desktop.exe [/noshellwindow] [/quitevent:NAME]
//   desktop.exe /logoff
//   desktop.exe /command:ID,CLASS
//   desktop.exe /folder:PATH
// /noshellwindow  does not register the window as the shell window, so that callers'
//                 other ways of finding the desktop can be exercised;
// /quitevent:NAME the named event whose signal ends the program (default "QuorvelDesktopQuit");
// /logoff         makes no desktop: asks every top-level window of other processes whether the
//                 session may end (WM_QUERYENDSESSION, waiting as long as each takes), tells
//                 each the outcome (WM_ENDSESSION) and ends: 0 when all agreed, else 1.
// /command:ID,CLASS makes no desktop: posts WM_COMMAND with ID to every window of that class,
//                 top-level or child (a menu command, as the program's Exit), and ends: 0 when
//                 one was found, else 1.
// /folder:PATH   makes no desktop: opens the folder in a window of the Explorer's class, titled
//                 with the folder's name, that lists it and takes files by paste and by drop
//                 (the folder open command of a test prefix); ends when the window closes,
//                 1 at once when the folder does not exist.
// The program also ends when its Program Manager window is closed, or when it is killed.
// While it runs, it lists the desktop folder again whenever the folder changes.
#include "DesktopWindow.h"
#include "FolderWindow.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Options
{
    bool shellWindow = true;
    bool logoff = false;
    // /command: the id and the window class.
    UINT command = 0;
    std::wstring commandClass;
    std::wstring quitEvent = L"QuorvelDesktopQuit";
    // /folder: the folder to open.
    std::wstring folder;
};

Options readOptions()
{
    Options options;
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return options;
    const wchar_t commandSwitch[] = L"/command:";
    const size_t commandSwitchLength = wcslen(commandSwitch);
    const wchar_t folderSwitch[] = L"/folder:";
    const size_t folderSwitchLength = wcslen(folderSwitch);
    const wchar_t eventSwitch[] = L"/quitevent:";
    const size_t eventSwitchLength = wcslen(eventSwitch);
    for (int i = 1; i < count; ++i) {
        if (_wcsicmp(args[i], L"/noshellwindow") == 0)
            options.shellWindow = false;
        else if (_wcsicmp(args[i], L"/logoff") == 0)
            options.logoff = true;
        else if (_wcsnicmp(args[i], folderSwitch, folderSwitchLength) == 0 && args[i][folderSwitchLength])
            options.folder = args[i] + folderSwitchLength;
        else if (_wcsnicmp(args[i], eventSwitch, eventSwitchLength) == 0 && args[i][eventSwitchLength])
            options.quitEvent = args[i] + eventSwitchLength;
        else if (_wcsnicmp(args[i], commandSwitch, commandSwitchLength) == 0) {
            const wchar_t* comma = wcschr(args[i], L',');
            if (comma && comma[1]) {
                options.command = UINT(wcstoul(args[i] + commandSwitchLength, nullptr, 10));
                options.commandClass = comma + 1;
            }
        }
    }
    LocalFree(args);
    return options;
}

// Dispatches messages until WM_QUIT or the quit event, and lists the desktop folder again
// when it changes; the exit code.
int runMessageLoop(DesktopWindow& desktop, HANDLE quitEvent)
{
    bool watchQuit = quitEvent != nullptr;
    for (;;) {
        HANDLE handles[2];
        DWORD count = 0;
        if (watchQuit)
            handles[count++] = quitEvent;
        const HANDLE change = desktop.folderChange();
        if (change)
            handles[count++] = change;
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken < WAIT_OBJECT_0 + count) {
            if (handles[woken - WAIT_OBJECT_0] == quitEvent) {
                // The event stays signalled: stop waiting for it and close as if asked to.
                watchQuit = false;
                PostMessageW(desktop.handle(), WM_CLOSE, 0, 0);
            } else {
                desktop.onFolderChanged();
            }
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

BOOL CALLBACK collectWindow(HWND window, LPARAM data)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// Asks the other processes' top-level windows to end the session, as a log-off does.
int logOff()
{
    std::vector<HWND> windows;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    bool agreed = true;
    for (HWND window : windows) {
        DWORD_PTR answer = TRUE;
        if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 600000, &answer) &&
            !answer)
            agreed = false;
    }
    for (HWND window : windows)
        SendMessageTimeoutW(window, WM_ENDSESSION, agreed, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, nullptr);
    return agreed ? 0 : 1;
}

struct CommandPost
{
    UINT command;
    const std::wstring* windowClass;
    int posted;
};

// EnumChildWindows already walks every descendant.
BOOL CALLBACK postCommand(HWND window, LPARAM data)
{
    CommandPost* post = reinterpret_cast<CommandPost*>(data);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (*post->windowClass == name && PostMessageW(window, WM_COMMAND, post->command, 0))
        ++post->posted;
    return TRUE;
}

BOOL CALLBACK postCommandToTree(HWND window, LPARAM data)
{
    postCommand(window, data);
    EnumChildWindows(window, postCommand, data);
    return TRUE;
}

// Posts the menu command to every window of the class.
int sendCommand(UINT command, const std::wstring& windowClass)
{
    CommandPost post = {command, &windowClass, 0};
    EnumWindows(postCommandToTree, reinterpret_cast<LPARAM>(&post));
    return post.posted > 0 ? 0 : 1;
}

// Shows the folder's window until it is closed.
int openFolder(HINSTANCE instance, const std::wstring& path)
{
    if (FAILED(OleInitialize(nullptr)))
        return 1;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = 1;
    {
        FolderWindow window;
        if (window.create(instance, path)) {
            for (;;) {
                const HANDLE change = window.folderChange();
                const DWORD woken = MsgWaitForMultipleObjects(change ? 1 : 0, &change, FALSE, INFINITE, QS_ALLINPUT);
                if (change && woken == WAIT_OBJECT_0)
                    window.onFolderChanged();
                MSG msg;
                bool quit = false;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_QUIT) {
                        exitCode = static_cast<int>(msg.wParam);
                        quit = true;
                        break;
                    }
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                if (quit)
                    break;
            }
        }
    }
    OleUninitialize();
    return exitCode;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const Options options = readOptions();
    if (options.logoff)
        return logOff();
    if (options.command)
        return sendCommand(options.command, options.commandClass);
    if (!options.folder.empty())
        return openFolder(instance, options.folder);

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    const HANDLE quitEvent = CreateEventW(nullptr, TRUE, FALSE, options.quitEvent.c_str());

    int exitCode = 1;
    {
        DesktopWindow desktop;
        if (desktop.create(instance)) {
            if (options.shellWindow && !desktop.registerAsShellWindow())
                OutputDebugStringW(L"desktop: the shell window was not registered\n");
            desktop.show();
            exitCode = runMessageLoop(desktop, quitEvent);
        }
    }

    if (quitEvent)
        CloseHandle(quitEvent);
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
