// Where the mouse cursor is relative to a program window and its render view: screen and client
// point, the window under it, whether that is the program's window, and the pick direction.
#pragma once

#include "core/Vector.h"

#include <windows.h>

class Camera;

struct Cursor
{
    // Cursor position in the window's client coordinates.
    POINT clientPoint;
    POINT screenPoint;
    // The client point as floats.
    vec2d position;
    // Unit world direction through the cursor's pixel.
    vec3d pickDirection;
    // The cursor is over the program's window.
    int overWindow;
    // WindowFromPoint of the screen point.
    HWND windowUnderCursor;

    Cursor();

    // Fills the record for the window and the camera of its render view. False (record untouched)
    // when either is missing.
    static bool update(HWND window, const Camera* view, Cursor& record);
    // The same for a client point a mouse message carries: where the button went down, not
    // where the cursor is by the time the message is handled.
    static bool updateAt(HWND window, const Camera* view, POINT clientPoint, Cursor& record);
    // The pick direction through a screen point, with the window's client size and the view's
    // projection and view matrices. False (direction untouched) when window or view is missing.
    static bool rayAtScreenPoint(vec3d& direction, POINT screenPoint, const Camera* view, HWND window);

private:
    static bool fill(HWND window, const Camera* view, POINT screenPoint, Cursor& record);
};
