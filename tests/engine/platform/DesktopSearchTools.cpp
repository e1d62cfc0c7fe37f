// Tools of the desktop-search tests.
#include "DesktopSearchTools.h"

#include "core/DebugLog.h"
#include "IsolatedDesktop.h"

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

// Supplies the desktop-search tests with a staged shell and with evidence of what the search did.
// FakeShell builds windows with the shell's class names, LogCapture records the log and reduces it
// to the steps taken, and HelperWindowWatch counts the windows of this class as they come and go.
// The log text and the current watch are static, so one object of each kind can be in use at a
// time, and their destructors detach them again.
const wchar_t helperClass[] = L"Quorvel Helper Window Class";

LogCapture::LogCapture()
{
    text().clear();
    // Gives the log a valid descriptor that discards what is written; the test gets its lines
    // through the callback.
    file = _wopen(L"NUL", _O_WRONLY | _O_BINARY);
    DebugLog::handle = file;
    DebugLog::callback = collect;
}

LogCapture::~LogCapture()
{
    // Detached before the file is closed, so the log is not left with a closed descriptor.
    DebugLog::handle = -1;
    DebugLog::callback = nullptr;
    if (file != -1)
        _close(file);
}

std::vector<std::wstring> LogCapture::steps()
{
    static const wchar_t* const markers[] = {
        L"[hWndDesktop] done",
        L"Try second method (EnumChildWindows)",
        L"Try third method (FindWindowEx)",
        L"Try fourth method (FindWindow)",
        L"[hWndProgman] done",
        L"Try second method (CreateWindow)",
        L"Try third method (EnumChildWindows)",
        L"[hWndShellDLL] done",
        L"[hWndSysListView] done",
    };
    // Filled in the order of the log, not of the table, and a step logged twice appears twice.
    std::vector<std::wstring> found;
    const std::wstring& all = text();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(L'\n', start);
        // The last line may lack a line break. For "a\nb" the first line ends at 1, the second
        // starts at 2 and ends at 3, and a start of 4 ends the loop.
        if (end == std::wstring::npos)
            end = all.size();
        const std::wstring line = all.substr(start, end - start);
        for (const wchar_t* marker : markers)
            if (line.find(marker) != std::wstring::npos)
                found.push_back(marker);
        start = end + 1;
    }
    return found;
}

std::wstring& LogCapture::text()
{
    static std::wstring lines;
    return lines;
}

void LogCapture::collect(const wchar_t* line)
{
    text() += line;
}

std::string describe(const std::vector<std::wstring>& steps)
{
    std::string out;
    for (const std::wstring& step : steps) {
        out += "\n  ";
        // Narrows each character, which is enough for the plain ASCII markers.
        for (wchar_t c : step)
            out += char(c);
    }
    return out;
}

HelperWindowWatch* HelperWindowWatch::current = nullptr;

HelperWindowWatch::HelperWindowWatch(std::function<void()> onDestroy) : action(std::move(onDestroy))
{
    // Set before the hook is installed, because the callback has no other way to find its object.
    current = this;
    // Limited to the calling thread, so windows made on other threads are not counted.
    hook = SetWindowsHookExW(WH_CBT, watch, nullptr, GetCurrentThreadId());
}

HelperWindowWatch::~HelperWindowWatch()
{
    if (hook)
        UnhookWindowsHookEx(hook);
    current = nullptr;
}

LRESULT CALLBACK HelperWindowWatch::watch(int code, WPARAM wParam, LPARAM lParam)
{
    HelperWindowWatch* self = current;
    if (self && (code == HCBT_CREATEWND || code == HCBT_DESTROYWND)) {
        wchar_t name[64] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
        if (wcscmp(name, helperClass) == 0) {
            if (code == HCBT_CREATEWND) {
                ++self->created;
            } else {
                ++self->destroyed;
                // The hook is called before the window is destroyed, so the action runs while the
                // window still exists.
                if (self->action)
                    self->action();
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

FakeShell::FakeShell()
{
    // Registers SysListView32, the class of the folder view, which the loop below does not cover.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    for (const wchar_t* name : {L"Progman", L"SHELLDLL_DefView", L"WorkerW"}) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        // The result is ignored: for a second FakeShell the classes already exist and the call
        // changes nothing.
        RegisterClassW(&windowClass);
    }
}

FakeShell::~FakeShell()
{
    for (HWND window : topLevel)
        DestroyWindow(window);
}

HWND FakeShell::make(const wchar_t* className, const wchar_t* title, HWND parent)
{
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
    const HWND window = CreateWindowExW(0, className, title, style, 0, 0, 200, 150, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // Only top-level windows are remembered, because destroying a parent destroys its children
    // too.
    if (window && !parent)
        topLevel.push_back(window);
    return window;
}

void FakeShell::makeFirstChild(HWND window)
{
    // Searches among siblings follow the z-order, so the window on top is found first.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND shellViewOf(HWND progman)
{
    // Looks at direct children only; a null parent would make it search the top-level windows
    // instead.
    return FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr);
}

HWND folderViewOf(HWND view)
{
    return FindWindowExW(view, nullptr, L"SysListView32", L"FolderView");
}

bool classRegistered(const wchar_t* name)
{
    WNDCLASSW info;
    // The first call covers classes of this program, the second those of the system.
    return GetClassInfoW(GetModuleHandleW(nullptr), name, &info) || GetClassInfoW(nullptr, name, &info);
}

namespace {

BOOL CALLBACK collectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

bool disturbedBy(const Desktop& desktop, bool& disturbed)
{
    std::vector<HWND> ours;
    // Lists top-level windows only, which is why a found child is compared through its root
    // window.
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&ours));
    const HWND shell = IsolatedDesktop::liveShellWindow();
    for (HWND window : {desktop.hWndProgman, desktop.hWndShellDLL, desktop.hWndSysListView, shell}) {
        // A found window whose root is missing from this desktop's list belongs to another
        // desktop. The flag is only ever set, so one that was true on entry stays true.
        if (window && IsWindow(window) &&
            std::find(ours.begin(), ours.end(), GetAncestor(window, GA_ROOT)) == ours.end())
            disturbed = true;
    }
    return disturbed;
}
