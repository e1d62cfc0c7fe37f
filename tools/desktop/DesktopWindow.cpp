// The desktop stand-in's Program Manager window and shell view.
#include "DesktopWindow.h"

namespace {

const wchar_t progmanClass[] = L"Progman";
const wchar_t progmanTitle[] = L"Program Manager";
const wchar_t defViewClass[] = L"SHELLDLL_DefView";

DesktopWindow* ownerOf(HWND hWnd)
{
    return reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

} // namespace

DesktopWindow::~DesktopWindow()
{
    if (hWndProgman && IsWindow(hWndProgman))
        DestroyWindow(hWndProgman);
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
    folderView.fill();
    frameBridge.start(hWndProgman);
    return true;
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
        return 0;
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
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
