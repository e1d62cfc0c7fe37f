// The shared window procedure and the default message receiver.
#include "platform/WndProc.h"

namespace WinShell {

// Routes window messages to objects: windowProcedure looks up the WndProc pointer in GWLP_USERDATA
// and calls its virtual windowProc, which by default passes the message to DefWindowProcW.
LRESULT WndProc::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

void WndProc::setHandle(HWND window)
{
    hWnd = window;
}

WndProc* WndProc::fromWindow(HWND window)
{
    return reinterpret_cast<WndProc*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK WndProc::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WndProc* object = fromWindow(window))
        return object->windowProc(window, message, wParam, lParam);
    // Reached only while no object is attached. The default setHandle does not fill GWLP_USERDATA,
    // so messages keep going to DefWindowProcW until that is set.
    if (message == WM_CREATE) {
        const auto create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create && create->lpCreateParams)
            static_cast<WndProc*>(create->lpCreateParams)->setHandle(window);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace WinShell
