// Window classes and windows on the shared window procedure; covered-window tests.
#include "platform/Window.h"

#include "platform/ModuleInstance.h"

#include <string.h>

namespace WinShell {

// Wraps Win32 windows and judges whether maximised windows cover them. Messages reach a Window
// only after attach has stored its address in the window; the destructor takes that address out
// again when the window lives on. registerClass must precede create, which uses the name and
// instance kept in windowClass. The cover test compares against maximizedWindowsRect, which is
// shared by all objects and only as fresh as the last collectMaximizedWindows.
RECT maximizedWindowsRect = {0, 0, 0, 0};

Window::Window() : owned(0)
{
    memset(&windowClass, 0, sizeof(windowClass));
}

Window::Window(HWND window) : Window()
{
    hWnd = window;
}

Window Window::fromHandle(HWND window)
{
    // Copying is deleted, so this relies on the returned temporary being built directly in the
    // caller's object.
    return Window(window);
}

Window::~Window()
{
    if (owned && hWnd) {
        DestroyWindow(hWnd);
        hWnd = nullptr;
        if (windowClass.lpszClassName)
            UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
        memset(&windowClass, 0, sizeof(windowClass));
    }
    // A window that outlives its object must not call it any more.
    if (hWnd && IsWindow(hWnd) && fromWindow(hWnd) == static_cast<WndProc*>(this))
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
}

void Window::createPopup(int left, int top, int right, int bottom, HWND parent)
{
    hWnd = CreateWindowExW(0, L"Static", L"", WS_POPUP, left, top, right - left, bottom - top, parent,
                           nullptr, moduleInstance, nullptr);
    owned = 1;
}

ATOM Window::registerClass(const String& name)
{
    className = name;
    // Points into the member copy, not the argument, because create and destroyWindow use the name
    // later.
    windowClass.lpszClassName = className.getText();
    return RegisterClassW(&windowClass);
}

void Window::create(const String& title, DWORD style, int x, int y, int width, int height, HWND parent,
                    HMENU menu, WndProc* creationParameter)
{
    if (hWnd) {
        DestroyWindow(hWnd);
        hWnd = nullptr;
    }
    hWnd = CreateWindowExW(0, windowClass.lpszClassName, title.getText(), style, x, y, width, height, parent,
                           menu, windowClass.hInstance, creationParameter);
}

void Window::attach()
{
    // Stored as a WndProc pointer because fromWindow casts the value back to exactly that type.
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<WndProc*>(this)));
}

void Window::show(int showCommand)
{
    ShowWindow(hWnd, showCommand);
}

void Window::update()
{
    UpdateWindow(hWnd);
}

bool Window::isWindow() const
{
    return IsWindow(hWnd) != FALSE;
}

void Window::destroyWindow(bool keepClass)
{
    if (!hWnd)
        return;
    // The window goes first: a class cannot be unregistered while one of its windows exists.
    DestroyWindow(hWnd);
    hWnd = nullptr;
    if (!keepClass) {
        if (windowClass.lpszClassName)
            UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
        memset(&windowClass, 0, sizeof(windowClass));
    }
}

bool Window::hasVisibleArea() const
{
    HDC dc = GetDC(hWnd);
    RECT box = {0, 0, 0, 0};
    const int region = GetClipBox(dc, &box);
    ReleaseDC(hWnd, dc);
    if (region == NULLREGION)
        return false;
    // Multiplied in 64 bits so that it cannot overflow. A 6 by 5 box gives 30 and does not count
    // as visible; 31 by 1 gives 31 and does.
    const long long area = (long long)(box.right - box.left) * (box.bottom - box.top);
    return area > 30;
}

bool Window::isOutsideMaximizedWindows() const
{
    RECT window = {0, 0, 0, 0};
    GetWindowRect(hWnd, &window);
    if (IsRectEmpty(&maximizedWindowsRect))
        return true;
    // Equal edges count as inside: against 0, 0, 1920, 1080 a window of exactly that size gives
    // false, one with its right edge at 1921 gives true.
    return window.left < maximizedWindowsRect.left || window.top < maximizedWindowsRect.top ||
           window.right > maximizedWindowsRect.right || window.bottom > maximizedWindowsRect.bottom;
}

void collectMaximizedWindows()
{
    // Emptied first, since the callback only ever grows the rectangle.
    SetRectEmpty(&maximizedWindowsRect);
    EnumWindows(addMaximizedWindow, 0);
}

BOOL CALLBACK addMaximizedWindow(HWND window, LPARAM)
{
    if (!IsWindowVisible(window) || !IsZoomed(window))
        return TRUE;
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (wcscmp(name, L"ApplicationFrameWindow") == 0)
        return TRUE;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return TRUE;
    // The first window is copied: growing from 0, 0, 0, 0 would pull in the origin and turn a span
    // of 1920 to 3840 into 0 to 3840.
    if (IsRectEmpty(&maximizedWindowsRect)) {
        maximizedWindowsRect = rect;
    } else {
        if (rect.left < maximizedWindowsRect.left)
            maximizedWindowsRect.left = rect.left;
        if (rect.top < maximizedWindowsRect.top)
            maximizedWindowsRect.top = rect.top;
        if (rect.right > maximizedWindowsRect.right)
            maximizedWindowsRect.right = rect.right;
        if (rect.bottom > maximizedWindowsRect.bottom)
            maximizedWindowsRect.bottom = rect.bottom;
    }
    return TRUE;
}

} // namespace WinShell
