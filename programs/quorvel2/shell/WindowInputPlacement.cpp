// The window's tooltips, wallpaper view, dialog placement beside an object, drop point and
// drop mark, and the window procedure's input messages.
#include "shell/Window.h"
#include "shell/WindowFolder.h"

#include "base/GlobalSettings.h"
#include "shell/WindowDrop.h"
#include "shell/WindowSelection.h"

#include "items/ItemInterfaces.h"
#include "rooms/Room.h"
#include "rooms/RoomMesh.h"

#include "core/BoundingBox.h"
#include "platform/OSVersion.h"
#include "render/SwapChain.h"

#include <mmsystem.h>
#include <windowsx.h>

namespace {

// Half the side of the rectangle a tooltip anchor point stands for, in pixels.
const int anchorHalfSize = 16;
const int objectTipDelay = 700;
// The greatest tip width in pixels; longer text wraps onto further lines.
const int objectTipWidth = 250;
// Keeps the tracking tip to the lower right of the cursor, so it does not sit under it.
const int cursorTipOffset = 15;
// The gap left to the work area's edge when a dialog has to be pushed back inside; a dialog that
// fits beside its object does not use it.
const int dialogMargin = 5;

} // namespace

// May be called again at any time, as it creates just what is missing. The drop target needs the
// window handle, so a call before the window exists leaves it for a later one. A failed allocation
// leaves a null pointer, which users of these parts must expect.
void Window::createInputParts()
{
    if (!selection)
        selection = new (std::nothrow) Selection(this);
    if (!drop && hWnd) {
        drop = new (std::nothrow) Drop(this);
        if (drop)
            WinShell::OleDragDrop::registerDropTarget(drop, hWnd);
    }
    if (!folderSide)
        folderSide = new (std::nothrow) FolderSide(this);
    // The window is an input handler itself. Testing for an empty list keeps a repeated call from
    // adding it twice.
    if (inputHandlerCount == 0)
        addInputHandler(this);
}

void Window::deleteInputParts()
{
    delete selection;
    selection = nullptr;
    delete folderSide;
    folderSide = nullptr;
    if (drop) {
        // OLE holds its own reference to a registered target, so the registration is revoked while
        // the handle is still there. The Release() after it gives up the window's reference; the
        // object is reference counted and must not be deleted directly.
        if (hWnd)
            RevokeDragDrop(hWnd);
        drop->Release();
        drop = nullptr;
    }
    objectTooltip.destroy();
    cursorTooltip.destroy();
}

void Window::showObjectTooltip(TooltipInterface* object)
{
    // A cursor tooltip takes precedence, so no object tooltip starts while one has an owner.
    if (!object || cursorTooltipOwner ||
        (ports.menu->hasMenuBar() && ports.menu->isMenuBarOpen()))
        return;
    vec3d anchor;
    if (!renderView || !object->getTooltipAnchor(anchor))
        return;
    RECT client;
    GetClientRect(hWnd, &client);
    const intvec2d size = {client.right, client.bottom};
    anchor.projectToScreen(renderView->camera.viewProjection, size);
    // The projected anchor becomes a square in client pixels: an anchor at (200, 120) gives 184 to
    // 216 across and 104 to 136 down.
    const RECT area = {int(anchor.x) - anchorHalfSize, int(anchor.y) - anchorHalfSize, int(anchor.x) + anchorHalfSize,
                       int(anchor.y) + anchorHalfSize};
    if (!objectTooltip.tooltipWindow && !objectTooltip.create(0, hWnd, false, false))
        return;
    if (objectTooltip.toolCount() == 0) {
        String text;
        object->getTooltipText(text);
        if (text.isEmpty())
            return;
        objectTooltip.addRectTip(area, text.getText(), objectTipDelay);
        SendMessageW(objectTooltip.tooltipWindow, TTM_SETMAXTIPWIDTH, 0, objectTipWidth);
    } else if (object != objectTooltipOwner) {
        String text;
        object->getTooltipText(text);
        if (!text.isEmpty()) {
            objectTooltip.updateRectTip(area, text.getText());
            objectTooltip.pop();
        }
    }
    objectTooltipOwner = object;
}

void Window::hideObjectTooltip(TooltipInterface* object)
{
    // A null object hides the tip whoever owns it. An object that is not the owner changes
    // nothing, so a late call can't remove another's tip. hideCursorTooltip() follows the same
    // rule.
    if (!objectTooltipOwner || (object && object != objectTooltipOwner))
        return;
    objectTooltip.destroy();
    objectTooltipOwner = nullptr;
}

void Window::showCursorTooltip(TooltipInterface* object)
{
    POINT position;
    GetCursorPos(&position);
    // Nothing happens until the cursor has moved since the last tip, even for a new object.
    if (!object || object == cursorTooltipOwner ||
        (position.x == cursorTooltipPos.x && position.y == cursorTooltipPos.y))
        return;
    String text;
    object->getTooltipText(text);
    if (!text.isEmpty()) {
        if (!cursorTooltip.tooltipWindow && !cursorTooltip.create(0, hWnd, false, true))
            return;
        cursorTooltip.showTrackingTip(text.getText());
    }
    // The owner is recorded even when the text is empty, so the same object is not asked again on
    // the next call.
    cursorTooltipOwner = object;
    cursorTooltipPos = position;
}

void Window::hideCursorTooltip(TooltipInterface* object)
{
    if (!cursorTooltipOwner || (object && object != cursorTooltipOwner))
        return;
    cursorTooltip.hideTrackingTip();
    cursorTooltipOwner = nullptr;
}

// Type 1 is the idle view and follows the on argument; type 2 is the user's toggle and ignores it.
// A type 1 call that changes nothing returns early, so the camera is not told again.
void Window::setWallpaperMode(int type, int on)
{
    if (!room)
        return;
    if (type == 1) {
        if (wallpaperMode == 1 && !on)
            wallpaperMode = 0;
        else if (wallpaperMode != 1 && on)
            wallpaperMode = 1;
        else
            return;
    } else if (type == 2) {
        if (wallpaperMode == 2) {
            wallpaperMode = 0;
            // Leaving by the toggle also stops the idle count, which checkWallpaperIdle() resumes
            // after the next mouse move sets a time.
            stillSince = 0;
        } else {
            wallpaperMode = 2;
        }
    }
    ports.decorations->wallpaperCamera(wallpaperMode != 0);
}

void Window::checkWallpaperIdle()
{
    // The view the user switched on is not the idle check's to change.
    if (wallpaperMode == 2)
        return;
    const DWORD seconds = globalSettings ? DWORD(globalSettings->wallpaperIdleSeconds) : 0;
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms. A stillSince of 0 means that no mouse move was seen, and the view stays
    // off.
    const int on = stillSince != 0 && timeGetTime() - stillSince > seconds * 1000 ? 1 : 0;
    setWallpaperMode(1, on);
}

// Tries below, right, left and above the object and takes the first place that fits. With an area
// of 1000 by 800, an object from (100, 700) to (200, 780) and a dialog of 80 by 40, below ends at
// 820 and is 20 too far, so the dialog goes right, to (200, 720).
POINT Window::dialogPosition(const RECT& object, int width, int height, const RECT& area)
{
    const POINT candidates[4] = {
        {((object.left + object.right) >> 1) - (width >> 1), object.bottom},
        {object.right, ((object.top + object.bottom) >> 1) - (height >> 1)},
        {object.left - width, ((object.top + object.bottom) >> 1) - (height >> 1)},
        {((object.left + object.right) >> 1) - (width >> 1), object.top - height},
    };
    int best = 0;
    int bestOvershoot = 0;
    for (int i = 0; i < 4; ++i) {
        const POINT& p = candidates[i];
        int overshoot = area.left - p.x;
        overshoot = std::max(overshoot, int(p.x + width - area.right));
        overshoot = std::max(overshoot, int(area.top - p.y));
        overshoot = std::max(overshoot, int(p.y + height - area.bottom));
        if (overshoot < 1)
            return p;
        // The first candidate seeds the comparison. On a tie the earlier one stays, so the order
        // above is also the order of preference.
        if (i == 0 || overshoot < bestOvershoot) {
            best = i;
            bestOvershoot = overshoot;
        }
    }
    const POINT& p = candidates[best];
    POINT pushed = p;
    if (area.left - p.x > 0)
        pushed.x = area.left + dialogMargin;
    // Comes to the area's right edge less width and margin: at 950 with width 80 and a right edge
    // of 1000, the result is 950 - 30 - 5 = 915. The tests read the unpushed point, so for a
    // dialog wider than the area this line overrides the one before.
    if (p.x + width - area.right > 0)
        pushed.x = p.x - (p.x + width - area.right) - dialogMargin;
    if (area.top - p.y > 0)
        pushed.y = area.top + dialogMargin;
    if (p.y + height - area.bottom > 0)
        pushed.y = p.y - (p.y + height - area.bottom) - dialogMargin;
    return pushed;
}

void Window::placeDialogNearEntity(HWND dialog, const RECT& objectScreen)
{
    RECT frame;
    if (!GetWindowRect(dialog, &frame))
        return;
    // Uses the work area of this window's monitor, so the dialog lands there even when the object
    // reaches onto another one.
    const POINT at = dialogPosition(objectScreen, frame.right - frame.left, frame.bottom - frame.top, monitor.workRect);
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

vec3d Window::getDropPosition(const bbox3d& extent)
{
    if (!room)
        return vec3d(0.0f, 0.0f, 0.0f);
    // Set before the checks below, so clearDropMark() resets the mark even after a call that found
    // no point.
    dropMarkUsed = 1;
    if (!room->getMesh() || !renderView)
        return vec3d(0.0f, 0.0f, 0.0f);
    updateCursor();
    const vec3d& origin = renderView->camera.position;
    float t = 0.0f;
    if (!room->getMesh()->getWallPlane(4).intersectRay(origin, cursor.pickDirection, t))
        return vec3d(0.0f, 0.0f, 0.0f);
    const vec3d& ray = cursor.pickDirection;
    // The hit is the eye minus ray times t, so the code relies on intersectRay() giving a negative
    // t for a plane ahead. With the eye at (0, 0, 100), ray (0, 0.6, -0.8) and t = -125, the hit
    // is (0, 75, 0), and the 2 taken off z makes it (0, 75, -2).
    const vec3d point(origin.x - ray.x * t, origin.y - ray.y * t, origin.z - ray.z * t - 2.0f);
    bbox3d box;
    vec3d::plus(box.min, extent.min, point);
    vec3d::plus(box.max, extent.max, point);
    // The center is derived from min and max, so it has to be renewed before keepInside() gets the
    // box.
    box.updateCenter();
    return room->getMesh()->keepInside(box, 4, true);
}

void Window::clearDropMark()
{
    if (!dropMarkUsed)
        return;
    dropMark = 0;
    dropMarkUsed = 0;
}

void Window::clearPlaceAtCursor()
{
    dropMark = 0;
    dropMarkUsed = 0;
}

// True means the message is done and result holds its answer; false leaves it to the caller. Right
// button releases must return false, because the default handling of a release is what sends
// WM_CONTEXTMENU.
bool Window::handleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    // A press is picked where it happened: a busy or resting loop may handle it after the
    // cursor moved on. So is the menu of a release, at the screen point its message carries
    // (-1, -1 from the keyboard: at the cursor).
    struct MessagePoint
    {
        Window& window;
        MessagePoint(Window& owner, UINT message, LPARAM lParam) : window(owner)
        {
            const bool button = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
                                message == WM_RBUTTONDOWN || message == WM_RBUTTONUP;
            // Filled for every message, though for most of them lParam is no position. That does
            // no harm, as the point is read just while messagePointSet is 1.
            window.messagePoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            window.messagePointSet = button ? 1 : 0;
            if (message == WM_CONTEXTMENU && (window.messagePoint.x != -1 || window.messagePoint.y != -1))
                window.messagePointSet = ScreenToClient(window.hWnd, &window.messagePoint) ? 1 : 0;
        }
        // Runs on every return from the switch, so a later updateCursor() goes back to the live
        // cursor.
        ~MessagePoint() { window.messagePointSet = 0; }
    } messagePointScope(*this, message, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        updateCursor();
        onLeftButtonDown();
        return false;
    case WM_LBUTTONUP:
        updateCursor();
        onLeftButtonUp();
        return false;
    case WM_LBUTTONDBLCLK:
        updateCursor();
        onDoubleClick();
        return false;
    case WM_RBUTTONDOWN:
        heldMenuShown = 0;
        updateCursor();
        onRightButtonDown();
        return false;
    case WM_RBUTTONUP:
        KillTimer(hWnd, heldMenuTimer);
        onRightButtonUp();
        return false;
    case WM_TIMER:
        if (wParam != heldMenuTimer)
            return false;
        // A window timer repeats until it is killed, and the held-button menu must open once per
        // press.
        KillTimer(hWnd, heldMenuTimer);
        heldMenuShown = 1;
        updateCursor();
        onRightButtonHeld();
        return true;
    case WM_CONTEXTMENU:
        // The release after a held button already had its menu.
        if (!heldMenuShown)
            onContextMenu();
        // One menu is held back per long press; after that, the keyboard or the next click opens
        // it again.
        heldMenuShown = 0;
        result = -1;
        return true;
    case WM_MOUSEMOVE:
        stillSince = timeGetTime();
        // Moving the mouse ends the idle view alone. The user's own wallpaper view, mode 2, lasts
        // until it is toggled off.
        if (wallpaperMode == 1)
            setWallpaperMode(1, 0);
        if (cursorTooltipOwner) {
            POINT at = {GET_X_LPARAM(lParam) + cursorTipOffset, GET_Y_LPARAM(lParam) + cursorTipOffset};
            ClientToScreen(hWnd, &at);
            cursorTooltip.moveTrackingTip(at);
        }
        return false;
    case WM_MOUSEWHEEL:
        updateCursor();
        onMouseWheel(wParam);
        return false;
    case WM_KEYDOWN:
        onKeyDown(wParam);
        return false;
    case WM_COMMAND:
        if (onCommand(LOWORD(wParam)))
            return true;
        return false;
    default:
        return false;
    }
}
