// Screen pointer: the ring window's thread, its window procedure and the owner's controls.
#include "interface/ScreenPointer.h"

#include "core/CrashTrace.h"

#include <math.h>

// Keeps an animated ring window on a worker thread, because Windows delivers a window's messages
// to the thread that created it and lets only that thread destroy it. The worker calls run step by
// step, and window and running select the step: no window and 0 creates, a window and 0 destroys,
// otherwise messages are pumped. The timer in handle advances phase and each repaint derives the
// ring's size from it. Other threads steer through moveTo, show and stop, where stop clears
// running and waits until the worker has cleared window.
TRACE_FILE(L"quorvel/interface/ScreenPointer.cpp");

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTickMilliseconds = 30;

} // namespace

ScreenPointer::ScreenPointer(HWND ownerArgument, const intvec2d& positionArgument, int sizeArgument,
                             int penWidthArgument, COLORREF colourArgument, bool topmostArgument, bool childArgument)
    : thread(this, 0), owner(ownerArgument), window(nullptr), className(L"__ScreenPointerWnd__"), running(0),
      pen(nullptr), phase(0.0f), position(positionArgument), size(sizeArgument), penWidth(penWidthArgument),
      colour(colourArgument), topmost(topmostArgument ? 1 : 0), child(childArgument ? 1 : 0)
{
}

ScreenPointer::~ScreenPointer()
{
    stop();
}

// Before the window exists the point is stored unconverted, since createWindow does the conversion
// to screen coordinates itself.
void ScreenPointer::moveTo(int x, int y)
{
    HWND ring = window.load();
    if (!ring) {
        position = intvec2d(x, y);
        return;
    }
    POINT point = {x, y};
    if (owner)
        ClientToScreen(owner, &point);
    // Turns the centre into the top left corner: size 40 centred on (300, 200) goes to (280, 180).
    // The flags leave size, stacking and activation alone.
    SetWindowPos(ring, nullptr, point.x - size / 2, point.y - size / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ScreenPointer::show(bool flag)
{
    HWND ring = window.load();
    // Without a window the request is dropped, and createWindow shows the ring regardless.
    if (ring)
        ShowWindow(ring, flag ? SW_SHOWNORMAL : SW_HIDE);
}

void ScreenPointer::stop()
{
    while (window.load()) {
        // Written on each pass, because createWindow stores 1 after publishing the window and
        // would undo a single earlier 0.
        running = 0;
        // Destroying the ring can send messages to this thread's windows (the activation moves
        // back to them): they are answered while waiting, else both threads would wait forever.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // The thread may end without clearing window, and then nobody else would end this loop.
        if (!thread.hasHandle())
            break;
    }
    thread.stop(true, INFINITE);
    // A window made after the last look ended with its thread; its class is freed here.
    if (window.exchange(nullptr))
        UnregisterClassW(className.getText(), GetModuleHandleW(nullptr));
    // Together with the null window this is the state the constructor set, from which run creates
    // a new ring.
    running = 0;
}

bool ScreenPointer::createWindow()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = className.getText();
    // The class name is the same for each pointer, so registration fails while another ring of
    // this module holds it; run then returns 0.
    if (!RegisterClassExW(&windowClass))
        return false;
    // The start position is in the owner's client coordinates, as moveTo's are.
    POINT point = {position.x, position.y};
    if (owner)
        ClientToScreen(owner, &point);
    const bool asChild = child && owner;
    HWND created = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, className.getText(),
                                   L"Screen Pointer", WS_POPUP | (asChild ? WS_CHILD : 0), point.x - size / 2,
                                   point.y - size / 2, size, size, asChild ? owner : nullptr, nullptr, instance, this);
    if (!created) {
        // Frees the name, otherwise the next attempt would fail at registration.
        UnregisterClassW(className.getText(), instance);
        return false;
    }
    // From here on moveTo, show and stop on other threads act on the window; WM_CREATE has already
    // been handled inside CreateWindowExW.
    window = created;
    ShowWindow(created, SW_SHOWNORMAL);
    UpdateWindow(created);
    // This is the grey of GRAY_BRUSH, which paints both the background and the ellipse's inside,
    // so those pixels become transparent and only the pen's outline shows. A ring colour of
    // exactly this grey would vanish too.
    SetLayeredWindowAttributes(created, RGB(128, 128, 128), 0, LWA_COLORKEY);
    SetWindowLongW(created, GWL_EXSTYLE, GetWindowLongW(created, GWL_EXSTYLE) | WS_EX_TOPMOST);
    running = 1;
    return true;
}

int ScreenPointer::run(Thread*, int)
{
    HWND ring = window.load();
    if (!ring && !running.load())
        return createWindow() ? 1 : 0;
    if (ring && !running.load()) {
        DestroyWindow(ring);
        // Set back so that the next step pumps messages and finds the WM_QUIT that WM_DESTROY
        // posted, instead of destroying again.
        running = 1;
        return 1;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Clearing window releases the loop in stop, which still waits for the thread, so the
            // class name is free by the time stop returns.
            window = nullptr;
            UnregisterClassW(className.getText(), GetModuleHandleW(nullptr));
            return 0;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Sleeps until a message (the tick is one) instead of polling.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kTickMilliseconds, QS_ALLINPUT);
    return 1;
}

LRESULT CALLBACK ScreenPointer::windowProc(HWND windowHandle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Messages that arrive before WM_CREATE find no pointer stored and get default handling
        // only.
        SetWindowLongPtrW(windowHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    ScreenPointer* self = reinterpret_cast<ScreenPointer*>(GetWindowLongPtrW(windowHandle, GWLP_USERDATA));
    // The result is not used: default handling follows for each message, including those handled
    // here.
    if (self)
        self->handle(windowHandle, message, wParam, lParam);
    return DefWindowProcW(windowHandle, message, wParam, lParam);
}

LRESULT ScreenPointer::handle(HWND windowHandle, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_CREATE:
        pen = CreatePen(PS_SOLID, penWidth, colour);
        SetTimer(windowHandle, kTimerId, kTickMilliseconds, nullptr);
        break;
    case WM_TIMER:
        // One sweep takes about 25 ticks of 30 ms, roughly three quarters of a second, before
        // phase starts over at 0.
        phase += 0.04f;
        if (phase > 1.0f)
            phase = 0.0f;
        {
            // Only a ring out of its place is moved: a restack on every tick costs the
            // windowing system more than the painting.
            const bool onTop = topmost.load() != 0;
            const HWND above = GetWindow(windowHandle, GW_HWNDPREV);
            // A topmost ring is in place with nothing above it and the topmost style set;
            // otherwise it belongs directly behind its owner, and without an owner any place will
            // do.
            const bool inPlace = onTop ? (!above && (GetWindowLongW(windowHandle, GWL_EXSTYLE) & WS_EX_TOPMOST))
                                       : (!owner || above == owner);
            if (!inPlace)
                SetWindowPos(windowHandle, onTop ? HWND_TOPMOST : owner, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        // No erasing is needed as the ring grows: the grey inside of the new ellipse covers the
        // smaller outline before it.
        InvalidateRect(windowHandle, nullptr, FALSE);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(windowHandle, &paint);
        // The ring grows from the centre outwards. For size 40, phase 0 gives inset 20, a point;
        // phase 0.5 gives 0.59 * 20 = 11, a circle from 11 to 29; phase 1 gives inset 0, the full
        // size.
        const int inset = static_cast<int>(powf(1.0f - phase, 0.75f) * (size / 2));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
        HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
        Ellipse(dc, inset, inset, size - inset, size - inset);
        // CS_OWNDC keeps selections between paints, so the pen has to come out of the context
        // before WM_DESTROY deletes it.
        if (oldPen)
            SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        EndPaint(windowHandle, &paint);
        break;
    }
    case WM_SETFOCUS:
        if (owner) {
            // The owner's thread holds the keyboard focus; join its input to hand it back.
            const DWORD ownerThread = GetWindowThreadProcessId(owner, nullptr);
            const DWORD thisThread = GetCurrentThreadId();
            const bool attached = ownerThread != thisThread && AttachThreadInput(thisThread, ownerThread, TRUE);
            SetFocus(owner);
            // Left attached, the two threads would go on sharing their input state.
            if (attached)
                AttachThreadInput(thisThread, ownerThread, FALSE);
        }
        break;
    case WM_DESTROY:
        KillTimer(windowHandle, kTimerId);
        if (pen)
            DeleteObject(pen);
        pen = nullptr;
        phase = 0.0f;
        // Ends the pump in run, which then clears window.
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return 0;
}
