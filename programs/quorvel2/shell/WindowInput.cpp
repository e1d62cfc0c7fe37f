// The window's input: the order in which mouse buttons, wheel and keys reach the menu bar,
// the room, the input handlers, picked objects and folders; the drag latch; the input context.
#include "shell/Window.h"

#include "base/GlobalSettings.h"
#include "shell/WindowParts.h"
#include "shell/WindowSelection.h"

#include "rooms/Room.h"

#include "render/SwapChain.h"

#include <math.h>

namespace {

bool keyHeld(int key)
{
    return GetKeyState(key) < 0;
}

} // namespace

void Window::MenuContext::clear()
{
    room = nullptr;
    design = nullptr;
    decoration = nullptr;
    decorationPackage = nullptr;
    folder = nullptr;
    item = nullptr;
    point = POINT{0, 0};
    mesh = nullptr;
}

Window::CursorState& Window::updateCursor()
{
    if (room && renderView)
        Cursor::update(hWnd, &renderView->camera, cursor);
    return cursor;
}

InputContext Window::makeInputContext()
{
    InputContext context;
    context.target = nullptr;
    context.window = this;
    context.cursor = updateCursor();
    context.view = renderView;
    context.farPoint = vec3d(0.0f, 0.0f, 0.0f);
    if (renderView) {
        const vec3d& ray = cursor.pickDirection;
        const vec3d& eye = renderView->camera.position;
        context.farPoint = vec3d(eye.x + ray.x * 100.0f, eye.y + ray.y * 100.0f, eye.z + ray.z * 100.0f);
    }
    context.handlers = inputHandlers.getData();
    context.handlerCount = inputHandlerCount;
    return context;
}

void Window::resetPointerState()
{
    cursor.leftDown = 0;
    cursor.rightDown = 0;
    dragLatch = 0;
    heldMenuShown = 0;
    if (hWnd)
        KillTimer(hWnd, heldMenuTimer);
    if (selection)
        selection->cancel();
}

bool Window::offer(bool (GrabInterface::*operation)(InputContext&), InputContext& context)
{
    for (int i = 0; i < inputHandlerCount; ++i)
        if ((inputHandlers.getData()[i]->*operation)(context))
            return true;
    return false;
}

void Window::addInputHandler(GrabInterface* handler)
{
    GrabInterface** slot = inputHandlers.at(inputHandlerCount);
    if (!slot)
        return;
    *slot = handler;
    ++inputHandlerCount;
}

void Window::removeInputHandler(GrabInterface* handler)
{
    GrabInterface** list = inputHandlers.getData();
    for (int i = 0; i < inputHandlerCount; ++i)
        if (list[i] == handler) {
            for (int j = i + 1; j < inputHandlerCount; ++j)
                list[j - 1] = list[j];
            --inputHandlerCount;
            return;
        }
}

bool Window::grabFilter(InputContext& context)
{
    if (parts->ask(*this, WindowParts::menuBarExists, 0) && parts->ask(*this, WindowParts::menuBarOpen, 0))
        return true;
    return !context.cursor.overWindow;
}

bool Window::isDragging()
{
    if (dragLatch)
        return true;
    const float dx = cursor.position.x - float(pressPos.x);
    const float dy = cursor.position.y - float(pressPos.y);
    if (sqrtf(dx * dx + dy * dy) > dragThreshold) {
        dragLatch = 1;
        return true;
    }
    return false;
}

void Window::onLeftButtonDown()
{
    cursor.leftDown = 1;
    pressPos = cursor.clientPoint;
    parts->act(*this, WindowParts::popupsClick, 0);
    if (selection)
        selection->onLeftButtonDown();
    if (parts->ask(*this, WindowParts::menuBarExists, 0))
        parts->act(*this, WindowParts::menuBarLeftDown, 0);
    parts->act(*this, WindowParts::roomLeftDown, 0);
    if (parts->ask(*this, WindowParts::gameOfWindow, 0))
        parts->act(*this, WindowParts::gameLeftDown, 0);
    parts->act(*this, WindowParts::requestFrame, 0);
}

void Window::offerLeftButtonUp(InputContext& context)
{
    // A handler may leave the list while it hears the release: the walk goes on with the
    // entry that followed it.
    int index = 0;
    while (index < inputHandlerCount) {
        GrabInterface* const* list = inputHandlers.getData();
        GrabInterface* current = list[index];
        GrabInterface* next = index + 1 < inputHandlerCount ? list[index + 1] : nullptr;
        current->onLeftButtonUp(context);
        if (!next)
            break;
        list = inputHandlers.getData();
        index = 0;
        while (index < inputHandlerCount && list[index] != next)
            ++index;
    }
}

void Window::onLeftButtonUp()
{
    cursor.leftDown = 0;
    if (!cursor.rightDown)
        dragLatch = 0;
    if (selection)
        selection->onLeftButtonUp();
    if (parts->ask(*this, WindowParts::menuBarExists, 0))
        parts->act(*this, WindowParts::menuBarLeftUp, 0);
    parts->act(*this, WindowParts::roomLeftUp, 0);
    InputContext context = makeInputContext();
    offerLeftButtonUp(context);
    if (parts->ask(*this, WindowParts::gameOfWindow, 0))
        parts->act(*this, WindowParts::gameLeftUp, 0);
}

void Window::onDoubleClick()
{
    if (!room)
        return;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onDoubleClick, context))
        return;
    if (parts->ask(*this, WindowParts::pickObject, 4))
        return;
    const int face = parts->ask(*this, WindowParts::roomFace, 0);
    if (parts->ask(*this, WindowParts::gameOpen, 0))
        return;
    const int viewFace = parts->ask(*this, WindowParts::roomViewFace, 0);
    const int cameraMode = parts->ask(*this, WindowParts::cameraMode, 0);
    int zoom = 0;
    bool atPoint = false;
    if (!parts->ask(*this, WindowParts::roomViewZoom, 0)) {
        zoom = 1;
        atPoint = (face == viewFace && cameraMode == 2) || (face == 4 && cameraMode == 1);
    }
    const WindowParts::Action turn = atPoint ? WindowParts::setViewFaceAtPoint : WindowParts::setViewFace;
    if (face >= 0 && face <= 3) {
        parts->act(*this, turn, face * 2 + zoom);
    } else if (face == 4 && zoom) {
        parts->act(*this, turn, 4 * 2 + 1);
    } else if (face == 4 && viewFace != Room::noSurface) {
        parts->act(*this, WindowParts::setViewFace, Room::noSurface * 2);
        parts->act(*this, WindowParts::cameraFreeFloor, 0);
    }
}

void Window::onRightButtonDown()
{
    cursor.rightDown = 1;
    if (parts->ask(*this, WindowParts::menuBarExists, 0))
        parts->act(*this, WindowParts::menuBarRightDown, 0);
    parts->act(*this, WindowParts::roomRightDown, 0);
    if (!keyHeld(VK_LBUTTON))
        SetTimer(hWnd, heldMenuTimer, heldMenuDelay, nullptr);
    InputContext context = makeInputContext();
    offer(&GrabInterface::onRightButtonDown, context);
}

void Window::onRightButtonUp()
{
    cursor.rightDown = 0;
    if (parts->ask(*this, WindowParts::menuBarExists, 0))
        parts->act(*this, WindowParts::menuBarRightUp, 0);
    parts->act(*this, WindowParts::roomRightUp, 0);
}

void Window::onRightButtonHeld()
{
    if (!room)
        return;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onContextMenu, context))
        return;
    if (parts->ask(*this, WindowParts::gameOpen, 0) || parts->ask(*this, WindowParts::pickObject, 3))
        return;
    if (parts->ask(*this, WindowParts::countSelectedEntities, 0) == 0)
        openBackgroundExtraContextMenu();
    else
        parts->act(*this, WindowParts::backgroundOrSelectionMenu, 0);
}

bool Window::onContextMenu()
{
    if (dragLatch) {
        dragLatch = 0;
        return true;
    }
    if (parts->ask(*this, WindowParts::menuBarExists, 0) && parts->ask(*this, WindowParts::menuBarContextMenu, 0))
        return true;
    if (!room)
        return false;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onContextMenu, context))
        return true;
    if (parts->ask(*this, WindowParts::pickObject, 2))
        return true;
    parts->act(*this, WindowParts::folderContextMenu, 0);
    return false;
}

int Window::wheelNotches(WPARAM wParam)
{
    return int(short(HIWORD(wParam))) / WHEEL_DELTA;
}

void Window::onMouseWheel(WPARAM wParam)
{
    if (!renderView)
        return;
    const int notches = wheelNotches(wParam);
    InputContext context = makeInputContext();
    for (int i = 0; i < inputHandlerCount; ++i)
        if (inputHandlers.getData()[i]->onWheel(context, notches))
            break;
    parts->act(*this, WindowParts::wake, 0);
}

void Window::onKeyDown(WPARAM key)
{
    const bool control = keyHeld(VK_CONTROL);
    const bool shift = keyHeld(VK_SHIFT);
    const int code = int(key);
    WindowParts::Action then = WindowParts::actionCount;
    switch (code) {
    case VK_RETURN:
        if (room)
            parts->act(*this, WindowParts::folderOpenSelection, 0);
        return;
    case VK_ESCAPE:
        return;
    case VK_SPACE:
        if (!globalSettings || !globalSettings->wallpaperOnSpaceKey || wallpaperMode == 1)
            return;
        setWallpaperMode(2, 0);
        then = WindowParts::wake;
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (!parts->ask(*this, WindowParts::spaceKey, code))
            parts->act(*this, WindowParts::folderArrowKey, code);
        then = WindowParts::requestFrame;
        break;
    case VK_DELETE: {
        if (!room)
            return;
        const int toBin = shift ? 0 : 1;
        int deleted = parts->ask(*this, WindowParts::spaceDelete, toBin);
        if (deleted != 2)
            deleted = parts->ask(*this, WindowParts::folderDelete, toBin);
        if (deleted == 2 && parts->ask(*this, WindowParts::isWindowsXP, 0))
            parts->act(*this, WindowParts::folderRefreshAfterDelete, 0);
        if (parts->ask(*this, WindowParts::systemIconsChanged, 0))
            parts->act(*this, WindowParts::iconsUpdatePlacement, 0);
        return;
    }
    case 'A':
    case 'C':
    case 'V':
    case 'X':
        if (!control)
            break;
        if (!parts->ask(*this, WindowParts::spaceKey, code) && code != 'A')
            parts->act(*this, code == 'C'   ? WindowParts::folderCopy
                              : code == 'V' ? WindowParts::folderPaste
                                            : WindowParts::folderCut,
                       0);
        then = WindowParts::wake;
        break;
    case VK_F2:
        if (!parts->ask(*this, WindowParts::spaceKey, code))
            parts->act(*this, WindowParts::folderRename, 0);
        then = WindowParts::requestFrame;
        break;
    case VK_F5:
        parts->act(*this, WindowParts::spacesRefresh, 0);
        parts->act(*this, WindowParts::folderRefresh, 0);
        then = WindowParts::wake;
        break;
    default:
        break;
    }
    if (then == WindowParts::actionCount) {
        // Every other key types ahead, unless Ctrl or Shift is held.
        if (control || shift)
            return;
        if (!parts->ask(*this, WindowParts::spaceKey, code))
            parts->act(*this, WindowParts::folderTypeAhead, code);
        then = WindowParts::requestFrame;
    }
    parts->act(*this, then, 0);
}
