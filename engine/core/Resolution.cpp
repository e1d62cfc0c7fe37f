// Render view size from a window.
#include "core/Resolution.h"

#include <windows.h>

bool Resolution::fromWindow(HWND window)
{
    RECT rect;
    if (!GetClientRect(window, &rect))
        return false;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    updateAspect();
    return true;
}
