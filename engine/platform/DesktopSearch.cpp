// Finding the shell's desktop windows: the desktop, Program Manager, the shell view and the
// list view of the desktop icons, with the fallbacks for shells that hide them.
#include "platform/Desktop.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"

#include <objbase.h>
#include <shobjidl.h>

#include <string.h>

// Finds the shell's windows from the outside in: the desktop, Program Manager, the shell view and
// the icon list view. For each level findWindows tries a direct lookup first and then fallbacks,
// and it gives up at the first level that none of them finds. The enumeration callbacks receive
// the Desktop through their data argument and store the handle in it themselves. waitForShell
// repeats the whole search until the stored shell view is a live window.
TRACE_FILE(L"platform/DesktopSearch.cpp");

namespace {

const wchar_t progmanClass[] = L"Progman";
const wchar_t shellViewClass[] = L"SHELLDLL_DefView";
const wchar_t listViewClass[] = L"SysListView32";
const wchar_t helperClass[] = L"Quorvel Helper Window Class";

// A null window or a failed query counts as no match, so callers can pass the result of parentOf
// without a check.
bool hasClass(HWND window, const wchar_t* name)
{
    wchar_t className[256] = {};
    if (!window || !GetClassNameW(window, className, 256))
        return false;
    return wcscmp(className, name) == 0;
}

HWND parentOf(HWND window)
{
    // GA_PARENT gives the true parent, where GetParent could return the owner of a top-level
    // window.
    return window ? GetAncestor(window, GA_PARENT) : nullptr;
}

void logFound(DWORD started, const wchar_t* what)
{
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 is 0x200, or 0.512 seconds.
    if (DebugLog::isOpen())
        DebugLog::writeElapsed(double(GetTickCount() - started) / 1000.0, what);
}

void logFallback(const wchar_t* name)
{
    if (DebugLog::isOpen())
        DebugLog::write(L"%s%s\r\n", DebugLog::indent, name);
}

} // namespace

void Desktop::findWindows()
{
    TRACE_HERE();
    const DWORD started = GetTickCount();

    hWndDesktop = GetDesktopWindow();
    if (!hWndDesktop)
        return;
    logFound(started, L"[hWndDesktop] done");

    hWndProgman = GetShellWindow();
    if (!hWndProgman) {
        logFallback(L"Try second method (EnumChildWindows)");
        // The enumeration visits all descendants, not just direct children, so the callback can
        // start at a list view and climb up to its Progman.
        EnumChildWindows(hWndDesktop, findProgmanByListView, reinterpret_cast<LPARAM>(this));
    }
    if (!hWndProgman) {
        logFallback(L"Try third method (FindWindowEx)");
        // This lookup insists on the window title; the next one accepts any title.
        hWndProgman = FindWindowExW(hWndDesktop, nullptr, progmanClass, L"Program Manager");
    }
    if (!hWndProgman) {
        logFallback(L"Try fourth method (FindWindow)");
        hWndProgman = FindWindowW(progmanClass, nullptr);
    }
    if (!hWndProgman)
        return;
    logFound(started, L"[hWndProgman] done");

    TRACE_HERE();
    hWndShellDLL = searchShellView();
    if (!hWndShellDLL) {
        logFallback(L"Try second method (CreateWindow)");
        activateProgmanWithHelperWindow();
        hWndShellDLL = searchShellView();
    }
    if (!hWndShellDLL) {
        logFallback(L"Try third method (EnumChildWindows)");
        // This is reached only when Progman has no child at all, since searchShellView accepts any
        // first child. It looks under every top-level window, so the view found may belong to a
        // window other than Progman.
        EnumWindows(findShellViewChild, reinterpret_cast<LPARAM>(this));
    }
    if (!hWndShellDLL)
        return;
    logFound(started, L"[hWndShellDLL] done");

    // The list view is looked up by class and title first; failing that, the view's first child is
    // taken, whatever its class.
    hWndSysListView = FindWindowExW(hWndShellDLL, nullptr, listViewClass, L"FolderView");
    if (!hWndSysListView)
        hWndSysListView = GetWindow(hWndShellDLL, GW_CHILD);
    if (hWndSysListView)
        logFound(started, L"[hWndSysListView] done");
}

bool Desktop::waitForShell(int seconds)
{
    TRACE_HERE();
    if (seconds <= 0)
        return false;
    // The product is 64-bit because a large seconds value would overflow an int: 600000000 * 4 is
    // 2400000000. Four tries make a second only while retryPause is 250, and the time of the
    // searches comes on top.
    const long long tries = (long long)seconds * 4;
    for (long long i = 0; i < tries; ++i) {
        // IsWindow also rejects a handle whose window is gone, for example after the shell
        // restarted, so a stale handle leads to a new search.
        if (IsWindow(hWndShellDLL))
            return true;
        Sleep(retryPause);
        findWindows();
    }
    // The last search counts too.
    return IsWindow(hWndShellDLL) != FALSE;
}

HWND Desktop::searchShellView() const
{
    HWND view = FindWindowExW(hWndProgman, nullptr, shellViewClass, nullptr);
    if (!view)
        view = GetWindow(hWndProgman, GW_CHILD);
    return view;
}

void Desktop::activateProgmanWithHelperWindow()
{
    TRACE_HERE();
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = helperClass;
    RegisterClassW(&windowClass);

    const HWND helper = CreateWindowExW(0, helperClass, L"Helper", WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
                                        0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (helper) {
        ShowWindow(helper, SW_SHOW);
        UpdateWindow(helper);
        SetFocus(helper);
        SetForegroundWindow(helper);
        SetActiveWindow(helper);
        InvalidateRect(helper, nullptr, TRUE);
    }

    // COM is released again only when this call started it.
    const HRESULT com = CoInitialize(nullptr);
    ITaskbarList* taskbar = nullptr;
    // Tried whatever CoInitialize returned, because RPC_E_CHANGED_MODE only means that COM already
    // runs on this thread in the other mode.
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar))) &&
        taskbar) {
        // ITaskbarList requires HrInit before its other methods are used.
        taskbar->HrInit();
        taskbar->ActivateTab(hWndProgman);
        taskbar->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();

    // The window has to go first, since a class cannot be unregistered while a window of it
    // exists.
    if (helper)
        DestroyWindow(helper);
    UnregisterClassW(helperClass, nullptr);
}

BOOL CALLBACK Desktop::findProgmanByListView(HWND window, LPARAM data)
{
    // Checks the chain from the inside out: list view, then shell view, then Progman. A mismatch
    // at any level returns TRUE, which continues the enumeration.
    if (!hasClass(window, listViewClass))
        return TRUE;
    const HWND view = parentOf(window);
    if (!hasClass(view, shellViewClass))
        return TRUE;
    const HWND progman = parentOf(view);
    if (!hasClass(progman, progmanClass))
        return TRUE;
    reinterpret_cast<Desktop*>(data)->hWndProgman = progman;
    return FALSE;
}

BOOL CALLBACK Desktop::findShellViewChild(HWND window, LPARAM data)
{
    const HWND view = FindWindowExW(window, nullptr, shellViewClass, nullptr);
    if (!view)
        return TRUE;
    reinterpret_cast<Desktop*>(data)->hWndShellDLL = view;
    return FALSE;
}
