// The cursor record of a program window and its render view.
#include "platform/Cursor.h"

#include "core/Camera.h"
#include "platform/OSVersion.h"

#include <string.h>

namespace {

// Pick direction through a client point of a window of the given client rectangle.
void pickThrough(vec3d& direction, POINT client, const RECT& clientRect, const Camera& view)
{
    direction.setPickDirectionFromPixel(client.x, client.y, clientRect.right - clientRect.left,
                                        clientRect.bottom - clientRect.top, view.projection, view.view);
}

// The system's invisible edge windows of Windows 8, which lie over the screen's corners.
bool isEdgeWindow(HWND window)
{
    wchar_t name[261];
    int length = GetClassNameW(window, name, 261);
    if (length <= 0)
        return false;
    return wcscmp(name, L"EdgeUiInputWndClass") == 0 || wcscmp(name, L"EdgeUiInputTopWndClass") == 0;
}

} // namespace

Cursor::Cursor() : position(), pickDirection(), overWindow(0), windowUnderCursor(nullptr)
{
    clientPoint.x = clientPoint.y = 0;
    screenPoint.x = screenPoint.y = 0;
}

bool Cursor::update(HWND window, const Camera* view, Cursor& record)
{
    if (!window || !view)
        return false;
    POINT screen;
    GetCursorPos(&screen);
    return fill(window, view, screen, record);
}

bool Cursor::updateAt(HWND window, const Camera* view, POINT clientPoint, Cursor& record)
{
    if (!window || !view)
        return false;
    POINT screen = clientPoint;
    ClientToScreen(window, &screen);
    return fill(window, view, screen, record);
}

bool Cursor::fill(HWND window, const Camera* view, POINT screen, Cursor& record)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    record.screenPoint = screen;
    record.windowUnderCursor = WindowFromPoint(record.screenPoint);
    record.clientPoint = record.screenPoint;
    ScreenToClient(window, &record.clientPoint);
    record.position.set(static_cast<float>(record.clientPoint.x), static_cast<float>(record.clientPoint.y));
    pickThrough(record.pickDirection, record.clientPoint, client, *view);
    record.overWindow = record.windowUnderCursor == window;
    if (!record.overWindow && record.windowUnderCursor && OSVersion::instance().getCode() == OSVersion::Windows8 &&
        isEdgeWindow(record.windowUnderCursor)) {
        // The screen point, not the client point, is compared with the client size.
        POINT p = record.screenPoint;
        if (p.x >= 0 && p.y >= 0 && p.x <= client.right - client.left && p.y <= client.bottom - client.top)
            record.overWindow = 1;
    }
    return true;
}

bool Cursor::rayAtScreenPoint(vec3d& direction, POINT screenPoint, const Camera* view, HWND window)
{
    if (!window || !view)
        return false;
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    ScreenToClient(window, &screenPoint);
    pickThrough(direction, screenPoint, client, *view);
    return true;
}
