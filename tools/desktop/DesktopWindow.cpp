// The desktop stand-in's Program Manager window and shell view.
#include "DesktopWindow.h"

#include <shlobj.h>
#include <windowsx.h>

#include <string>

namespace {

const wchar_t progmanClass[] = L"Progman";
const wchar_t progmanTitle[] = L"Program Manager";
const wchar_t defViewClass[] = L"SHELLDLL_DefView";
// Retries handing the focus on while a mouse button is held.
const UINT_PTR focusTimer = 0x5147;
const UINT focusRetry = 50;
// After the desktop lost the activation: looks where it went, a few times.
const UINT_PTR reclaimTimer = 0x5148;
const UINT reclaimInterval = 30;
const int reclaimLooks = 10;
const int lastingLooks = 3;

bool mouseButtonHeld()
{
    return GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0 || GetAsyncKeyState(VK_MBUTTON) < 0;
}

// The stand-in's own entries, above the shell's range: what the shell's desktop menu lacks
// under Wine (view, sort, new), and refresh where the shell gives no menu at all.
const UINT lastShellCommand = 0x6FFF;
enum OwnCommand : UINT {
    refreshCommand = 0x7000,
    viewLargeCommand,
    viewSmallCommand,
    viewListCommand,
    sortNameCommand,
    sortTypeCommand,
    sortSizeCommand,
    sortDateCommand,
    newFolderCommand,
    newTextCommand,
};

// A name in the folder that is not taken yet: "base" or "base (2)" ...; empty when none is free.
std::wstring freeName(const std::wstring& folder, const wchar_t* base, const wchar_t* extension)
{
    for (int number = 1; number < 1000; ++number) {
        std::wstring path = folder + L"\\" + base;
        if (number > 1)
            path += L" (" + std::to_wstring(number) + L")";
        path += extension;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return std::wstring();
}

// Makes a new folder or an empty text file on the desktop.
void makeNew(bool folder)
{
    wchar_t desktop[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)) || !desktop[0])
        return;
    const std::wstring path = freeName(desktop, folder ? L"New Folder" : L"New Text Document", folder ? L"" : L".txt");
    if (path.empty())
        return;
    if (folder) {
        CreateDirectoryW(path.c_str(), nullptr);
        return;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

// The view, sort and new sub-menus at the top of the menu.
void addOwnEntries(HMENU menu)
{
    const HMENU view = CreatePopupMenu(), sort = CreatePopupMenu(), make = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, viewLargeCommand, L"Large icons");
    AppendMenuW(view, MF_STRING, viewSmallCommand, L"Small icons");
    AppendMenuW(view, MF_STRING, viewListCommand, L"List");
    AppendMenuW(sort, MF_STRING, sortNameCommand, L"Name");
    AppendMenuW(sort, MF_STRING, sortTypeCommand, L"Type");
    AppendMenuW(sort, MF_STRING, sortSizeCommand, L"Size");
    AppendMenuW(sort, MF_STRING, sortDateCommand, L"Date modified");
    AppendMenuW(make, MF_STRING, newFolderCommand, L"Folder");
    AppendMenuW(make, MF_STRING, newTextCommand, L"Text Document");
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"View");
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sort), L"Sort by");
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(make), L"New");
}

DesktopWindow* ownerOf(HWND hWnd)
{
    return reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

} // namespace

DesktopWindow::~DesktopWindow()
{
    if (hWndProgman && IsWindow(hWndProgman))
        DestroyWindow(hWndProgman);
    if (folderWatch)
        FindCloseChangeNotification(folderWatch);
}

bool DesktopWindow::registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The class brush follows the system colour when it changes.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_DESKTOP + 1));
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

bool DesktopWindow::create(HINSTANCE instance)
{
    if (!registerClass(instance, progmanClass, progmanProc) ||
        !registerClass(instance, defViewClass, defViewProc))
        return false;

    // No caption, no border, no taskbar button; shown later, once everything is in place.
    hWndProgman = CreateWindowExW(WS_EX_TOOLWINDOW, progmanClass, progmanTitle,
                                  WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, this);
    if (!hWndProgman)
        return false;
    hWndDefView = CreateWindowExW(0, defViewClass, L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0,
                                  0, hWndProgman, nullptr, instance, this);
    if (!hWndDefView || !folderView.create(hWndDefView, instance))
        return false;

    coverVirtualScreen();
    watchFolder();
    folderView.fill();
    frameBridge.start(hWndProgman);
    return true;
}

void DesktopWindow::watchFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return;
    const HANDLE change = FindFirstChangeNotificationW(
        folder, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES);
    folderWatch = change == INVALID_HANDLE_VALUE ? nullptr : change;
}

void DesktopWindow::onFolderChanged()
{
    if (!folderWatch)
        return;
    // Waiting again first: a change made while the list is filled signals once more.
    if (!FindNextChangeNotification(folderWatch)) {
        FindCloseChangeNotification(folderWatch);
        folderWatch = nullptr;
    }
    folderView.fill();
}

HWND DesktopWindow::keyboardTarget() const
{
    const HWND parents[] = {hWndDefView, folderView.handle(), hWndProgman};
    for (HWND parent : parents) {
        if (!parent)
            continue;
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            DWORD process = 0;
            GetWindowThreadProcessId(child, &process);
            if (process != GetCurrentProcessId() && IsWindowVisible(child) && IsWindowEnabled(child))
                return child;
        }
    }
    return nullptr;
}

bool DesktopWindow::passFocus()
{
    const HWND target = keyboardTarget();
    if (!target)
        return false;
    // Wine shares the input of a child's thread with its parent's, as Windows does.
    SetFocus(target);
    return GetFocus() == target;
}

bool DesktopWindow::passFocusSoon()
{
    if (!keyboardTarget())
        return false;
    // The press that activated the desktop may be the start of a drag in the program: moving
    // the focus under it would end the drag there.
    if (mouseButtonHeld()) {
        SetTimer(hWndProgman, focusTimer, focusRetry, nullptr);
        return true;
    }
    return passFocus();
}

void DesktopWindow::watchActivationLoss()
{
    reclaimLooksLeft = reclaimLooks;
    noForegroundLooks = 0;
    SetTimer(hWndProgman, reclaimTimer, reclaimInterval, nullptr);
}

void DesktopWindow::reclaimActivation()
{
    const HWND foreground = GetForegroundWindow();
    // No foreground window is also the moment before a thread that was given the activation
    // takes it: only when it lasts.
    noForegroundLooks = foreground ? 0 : noForegroundLooks + 1;
    const bool nobody = foreground == GetDesktopWindow() || noForegroundLooks >= lastingLooks;
    if (!nobody && foreground != hWndProgman && --reclaimLooksLeft > 0)
        return;
    KillTimer(hWndProgman, reclaimTimer);
    // Where no window takes the activation, the shell's desktop takes it on Windows.
    if (nobody && !menuShown && keyboardTarget())
        SetForegroundWindow(hWndProgman);
}

void DesktopWindow::showMenu(POINT at)
{
    if (at.x == -1 && at.y == -1)
        GetCursorPos(&at);
    // The desktop folder's own background menu (view, arrange, refresh, paste, new,
    // properties), as the shell's desktop shows it.
    IContextMenu* shellMenu = nullptr;
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
        void* made = nullptr;
        if (SUCCEEDED(desktop->CreateViewObject(hWndDefView, IID_IContextMenu, &made)))
            shellMenu = static_cast<IContextMenu*>(made);
        desktop->Release();
    }
    const HMENU menu = CreatePopupMenu();
    if (!menu) {
        if (shellMenu)
            shellMenu->Release();
        return;
    }
    const UINT first = 1, last = lastShellCommand;
    if (shellMenu && (FAILED(shellMenu->QueryContextMenu(menu, 0, first, last, CMF_NORMAL)) ||
                      GetMenuItemCount(menu) <= 0)) {
        shellMenu->Release();
        shellMenu = nullptr;
        while (GetMenuItemCount(menu) > 0)
            DeleteMenu(menu, 0, MF_BYPOSITION);
    }
    if (!shellMenu)
        AppendMenuW(menu, MF_STRING, refreshCommand, L"Refresh");
    addOwnEntries(menu);

    SetPropW(hWndProgman, menuEntriesProperty,
             reinterpret_cast<HANDLE>(static_cast<INT_PTR>(GetMenuItemCount(menu))));
    // A menu of a window in the background closes only when its window is in front; its keys
    // come to this thread while Progman has the focus.
    SetForegroundWindow(hWndProgman);
    menuShown = true;
    SetFocus(hWndProgman);
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hWndProgman, nullptr));
    PostMessageW(hWndProgman, WM_NULL, 0, 0);
    RemovePropW(hWndProgman, menuEntriesProperty);
    menuShown = false;
    if (GetFocus() == hWndProgman || !GetFocus())
        passFocus();

    switch (chosen) {
    case viewLargeCommand: folderView.setView(FolderView::largeIcons); break;
    case viewSmallCommand: folderView.setView(FolderView::smallIcons); break;
    case viewListCommand: folderView.setView(FolderView::list); break;
    case sortNameCommand: folderView.sortBy(FolderView::byName); break;
    case sortTypeCommand: folderView.sortBy(FolderView::byType); break;
    case sortSizeCommand: folderView.sortBy(FolderView::bySize); break;
    case sortDateCommand: folderView.sortBy(FolderView::byDate); break;
    case newFolderCommand: makeNew(true); break;
    case newTextCommand: makeNew(false); break;
    default: break;
    }
    if (chosen && chosen <= last && shellMenu) {
        // By the command's verb where it has one, else by its offset in the shell's range.
        const UINT offset = chosen - first;
        wchar_t verb[64] = {};
        char narrowVerb[64] = {};
        const bool named =
            SUCCEEDED(shellMenu->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(verb), 64)) &&
            verb[0] &&
            WideCharToMultiByte(CP_ACP, 0, verb, -1, narrowVerb, sizeof narrowVerb, nullptr, nullptr) > 0;
        CMINVOKECOMMANDINFOEX info = {};
        info.cbSize = sizeof info;
        info.hwnd = hWndDefView;
        info.nShow = SW_SHOWNORMAL;
        info.ptInvoke = at;
        info.fMask = CMIC_MASK_PTINVOKE;
        if (named) {
            info.fMask |= CMIC_MASK_UNICODE;
            info.lpVerb = narrowVerb;
            info.lpVerbW = verb;
        } else {
            info.lpVerb = MAKEINTRESOURCEA(offset);
            info.lpVerbW = MAKEINTRESOURCEW(offset);
        }
        shellMenu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
    }
    // Whatever the command changed (a new folder, a paste, a refresh) shows at once.
    if (chosen)
        folderView.fill();
    DestroyMenu(menu);
    if (shellMenu)
        shellMenu->Release();
}

bool DesktopWindow::registerAsShellWindow()
{
    // Not in every import library: looked up at run time.
    using SetShellWindowFunction = BOOL(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC address = user32 ? GetProcAddress(user32, "SetShellWindow") : nullptr;
    if (!address)
        return false;
    const auto setShellWindow =
        reinterpret_cast<SetShellWindowFunction>(reinterpret_cast<void*>(address));
    return setShellWindow(hWndProgman) != FALSE;
}

void DesktopWindow::show()
{
    ShowWindow(hWndProgman, SW_SHOWNA);
    SetWindowPos(hWndProgman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindow(hWndProgman);
}

void DesktopWindow::coverVirtualScreen()
{
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    SetWindowPos(hWndProgman, HWND_BOTTOM, x, y, width, height, SWP_NOACTIVATE);
}

LRESULT CALLBACK DesktopWindow::progmanProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    DesktopWindow* self = ownerOf(hWnd);
    if (!self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    if (self->frameBridge.handle(message, wParam, lParam))
        return 0;

    switch (message) {
    case WM_WINDOWPOSCHANGING: {
        // The desktop stays below every other window, whoever moves it.
        auto pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOZORDER))
            pos->hwndInsertAfter = HWND_BOTTOM;
        break;
    }
    case WM_SIZE:
        if (self->hWndDefView) {
            RECT client;
            GetClientRect(hWnd, &client);
            MoveWindow(self->hWndDefView, 0, 0, client.right, client.bottom, TRUE);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        self->coverVirtualScreen();
        return 0;
    case WM_SYSCOLORCHANGE:
        // Common controls learn of new colours only from their parent.
        SendMessageW(self->folderView.handle(), WM_SYSCOLORCHANGE, wParam, lParam);
        self->folderView.applyColours();
        InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    case WM_CONTEXTMENU:
        // A program asks for the desktop's menu: recorded for tests, which read the count
        // and the last point (lParam) from these window properties.
        SetPropW(hWnd, contextMenuCountProperty,
                 reinterpret_cast<HANDLE>(reinterpret_cast<INT_PTR>(GetPropW(hWnd, contextMenuCountProperty)) + 1));
        SetPropW(hWnd, contextMenuPointProperty, reinterpret_cast<HANDLE>(lParam));
        self->showMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_SETFOCUS:
        // The desktop's keys go to the program drawing it, as the shell's view passes them on,
        // except while the desktop's own menu is shown.
        if (!self->menuShown)
            self->passFocusSoon();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            self->watchActivationLoss();
        else
            KillTimer(hWnd, reclaimTimer);
        break;
    case WM_TIMER:
        if (wParam == reclaimTimer) {
            self->reclaimActivation();
            return 0;
        }
        if (wParam != focusTimer)
            break;
        if (!mouseButtonHeld()) {
            KillTimer(hWnd, focusTimer);
            const HWND focus = GetFocus();
            if (!self->menuShown && (!focus || focus == hWnd || focus == self->hWndDefView))
                self->passFocus();
        }
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
        // The focus could not be passed on: the keys are.
        if (const HWND target = self->keyboardTarget()) {
            PostMessageW(target, message, wParam, lParam);
            return 0;
        }
        break;
    case WM_DESTROY:
        self->frameBridge.stop();
        self->hWndDefView = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        RemovePropW(hWnd, contextMenuCountProperty);
        RemovePropW(hWnd, contextMenuPointProperty);
        self->hWndProgman = nullptr;
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

LRESULT CALLBACK DesktopWindow::defViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    DesktopWindow* self = ownerOf(hWnd);
    if (self && message == WM_SIZE) {
        self->folderView.fitToParent();
        return 0;
    }
    if (self && message == WM_SETFOCUS && self->passFocusSoon())
        return 0;
    if (self && message == WM_CONTEXTMENU) {
        // A program asks the view for the desktop's menu: recorded on the view as on Progman.
        SetPropW(hWnd, contextMenuCountProperty,
                 reinterpret_cast<HANDLE>(reinterpret_cast<INT_PTR>(GetPropW(hWnd, contextMenuCountProperty)) + 1));
        SetPropW(hWnd, contextMenuPointProperty, reinterpret_cast<HANDLE>(lParam));
        self->showMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropW(hWnd, contextMenuCountProperty);
        RemovePropW(hWnd, contextMenuPointProperty);
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
