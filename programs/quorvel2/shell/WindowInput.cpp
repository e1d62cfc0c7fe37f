// The window's input: the order in which mouse buttons, wheel and keys reach the menu bar,
// the room, the input handlers, picked objects and folders; the drag latch; the input context.
#include "shell/Window.h"

#include "base/GlobalSettings.h"
#include "shell/WindowSelection.h"

#include "rooms/Room.h"

#include "render/SwapChain.h"

#include <math.h>

namespace {

// The high bit of the returned SHORT means held, which makes the value negative. The low bit is
// the toggle state, so a test against zero would take a toggled but released key for a held one.
// The state is that of the messages this thread has taken so far.
bool keyHeld(int key)
{
    return GetKeyState(key) < 0;
}

// A modifier with a key message: keys the desktop passes on from its own thread carry no key
// state of this thread, so the keyboard's own state counts as well.
bool modifierHeld(int key)
{
    // Either source is enough, so a modifier counts as held if it was down for this thread's
    // message or is down right now.
    return keyHeld(key) || (GetAsyncKeyState(key) & 0x8000) != 0;
}

} // namespace

// Resets the targets of the last menu. No Release or delete is called here, so the context must
// not be the sole owner of what it points to.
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

// Refreshes the shared cursor state from the camera. Without a room or a view the former state is
// returned unchanged, so callers may get old values.
Window::CursorState& Window::updateCursor()
{
    if (room && renderView) {
        // handleInputMessage() sets this flag while it handles a click or menu message. Outside of
        // that, the live cursor position counts.
        if (messagePointSet)
            Cursor::updateAt(hWnd, &renderView->camera, messagePoint, cursor);
        else
            Cursor::update(hWnd, &renderView->camera, cursor);
    }
    return cursor;
}

InputContext Window::makeInputContext()
{
    InputContext context;
    context.target = nullptr;
    context.window = this;
    // Must come before farPoint is computed, because updateCursor() renews the pick direction that
    // farPoint uses.
    context.cursor = updateCursor();
    context.view = renderView;
    context.farPoint = vec3d(0.0f, 0.0f, 0.0f);
    if (renderView) {
        const vec3d& ray = cursor.pickDirection;
        const vec3d& eye = renderView->camera.position;
        // A point 100 units along the pick ray: an eye at (0, -5, 2) looking along (0, 1, 0) gives
        // (0, 95, 2). Without a view it stays at the origin.
        context.farPoint = vec3d(eye.x + ray.x * 100.0f, eye.y + ray.y * 100.0f, eye.z + ray.z * 100.0f);
    }
    // This is the window's own array, not a copy, while the count is fixed now. A handler added or
    // removed during the call does not show in handlerCount.
    context.handlers = inputHandlers.getData();
    context.handlerCount = inputHandlerCount;
    return context;
}

// Drops a press in progress. The timer has to go along with the flags, or the held-button menu
// would still open for a button that no longer counts as down.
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

// Asks the handlers in the order they were added and stops at the first that answers true, so an
// earlier handler can keep the input from later ones.
bool Window::offer(bool (GrabInterface::*operation)(InputContext&), InputContext& context)
{
    for (int i = 0; i < inputHandlerCount; ++i)
        if ((inputHandlers.getData()[i]->*operation)(context))
            return true;
    return false;
}

// Appends, so the order of adding is the order of asking. Duplicates are not filtered: a handler
// added twice is asked twice and needs two removals. If no slot is available, the list stays as it
// was.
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
            // Closes the gap and keeps the order: removing B from A, B, C, D leaves A, C, D with a
            // count of 3. The old last slot keeps its pointer, so readers must stop at the count.
            for (int j = i + 1; j < inputHandlerCount; ++j)
                list[j - 1] = list[j];
            --inputHandlerCount;
            return;
        }
}

// True while the menu bar is open, wherever the cursor is, and otherwise when the cursor is
// outside the window.
bool Window::grabFilter(InputContext& context)
{
    if (ports.menu->hasMenuBar() && ports.menu->isMenuBarOpen())
        return true;
    return !context.cursor.overWindow;
}

// Once the cursor has moved farther than dragThreshold from the last left press, the latch keeps
// the answer true even if it comes back. A move by (3, 4) is a distance of 5, which counts if the
// threshold is below 5; an equal distance does not.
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

// Every party hears the press in turn; none can stop it. The caller must have refreshed the
// cursor, since pressPos is taken from it and isDragging() measures from there.
void Window::onLeftButtonDown()
{
    cursor.leftDown = 1;
    pressPos = cursor.clientPoint;
    ports.menu->clickPopups();
    if (selection)
        selection->onLeftButtonDown();
    if (ports.menu->hasMenuBar())
        ports.menu->menuBarLeftDown();
    ports.room->roomLeftDown();
    if (ports.room->isGameOfWindow())
        ports.room->gameLeftDown();
    ports.menu->requestFrame();
}

void Window::offerLeftButtonUp(InputContext& context)
{
    // A handler may leave the list while it hears the release: the walk goes on with the
    // entry that followed it.
    int index = 0;
    while (index < inputHandlerCount) {
        GrabInterface* const* list = inputHandlers.getData();
        GrabInterface* current = list[index];
        // The next handler is remembered by pointer because removal shifts the indices. If A
        // removes itself from A, B, the search below finds B at index 0 and goes on there. If the
        // remembered one has left too, the search ends at the count and so does the walk.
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
    // While the right button is still down the latch stays, so that onContextMenu() can see the
    // drag and leave out the menu.
    if (!cursor.rightDown)
        dragLatch = 0;
    if (selection)
        selection->onLeftButtonUp();
    if (ports.menu->hasMenuBar())
        ports.menu->menuBarLeftUp();
    ports.room->roomLeftUp();
    InputContext context = makeInputContext();
    offerLeftButtonUp(context);
    if (ports.room->isGameOfWindow())
        ports.room->gameLeftUp();
}

// The first taker wins: input handlers, then the picked object, then an open game. What is left
// turns the camera towards the face under the cursor, or back out when the view is already zoomed.
void Window::onDoubleClick()
{
    if (!room)
        return;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onDoubleClick, context))
        return;
    WindowRoomPort& rooms = *ports.room;
    if (rooms.pickObject(4))
        return;
    const int face = rooms.faceUnderCursor();
    if (rooms.isGameOpen())
        return;
    const int viewFace = rooms.viewedFace();
    const int mode = rooms.cameraMode();
    bool zoom = false;
    bool atPoint = false;
    if (!rooms.isViewZoomed()) {
        zoom = true;
        // Set just when zooming in, so a zoomed view turns through plain turnView(). With viewed
        // face 1 in mode 2, a double click on face 1 calls turnViewToFacePoint(1, true), and the
        // next one, once zoomed, calls turnView(1, false).
        atPoint = (face == viewFace && mode == 2) || (face == 4 && mode == 1);
    }
    void (WindowRoomPort::*turn)(int, bool) = atPoint ? &WindowRoomPort::turnViewToFacePoint : &WindowRoomPort::turnView;
    if (face >= 0 && face <= 3) {
        (rooms.*turn)(face, zoom);
    } else if (face == 4 && zoom) {
        (rooms.*turn)(4, true);
    } else if (face == 4 && viewFace != Room::noSurface) {
        rooms.turnView(Room::noSurface, false);
        rooms.freeCamera();
    }
}

void Window::onRightButtonDown()
{
    cursor.rightDown = 1;
    if (ports.menu->hasMenuBar())
        ports.menu->menuBarRightDown();
    ports.room->roomRightDown();
    // Starts the wait for the held-button menu, unless the left button is down as well.
    if (!keyHeld(VK_LBUTTON))
        SetTimer(hWnd, heldMenuTimer, heldMenuDelay, nullptr);
    InputContext context = makeInputContext();
    offer(&GrabInterface::onRightButtonDown, context);
}

// Leaves dragLatch alone: the context menu message that follows the release still needs it.
void Window::onRightButtonUp()
{
    cursor.rightDown = 0;
    if (ports.menu->hasMenuBar())
        ports.menu->menuBarRightUp();
    ports.room->roomRightUp();
}

// Runs when the held-button timer fires. Unlike onContextMenu(), it opens the background menu when
// nothing is selected and stays quiet while a game is open.
void Window::onRightButtonHeld()
{
    if (!room)
        return;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onContextMenu, context))
        return;
    if (ports.room->isGameOpen() || ports.room->pickObject(3))
        return;
    if (ports.room->countSelectedEntities() == 0)
        openBackgroundExtraContextMenu();
    else
        ports.folder->showSelectionMenu();
}

bool Window::onContextMenu()
{
    // A release that ends a drag opens no menu. The latch is used up here, so the next right click
    // gets its menu again.
    if (dragLatch) {
        dragLatch = 0;
        return true;
    }
    if (ports.menu->hasMenuBar() && ports.menu->menuBarTakesContextMenu())
        return true;
    if (!room)
        return false;
    InputContext context = makeInputContext();
    if (offer(&GrabInterface::onContextMenu, context))
        return true;
    if (ports.room->pickObject(2))
        return true;
    ports.folder->showSelectionMenu();
    return false;
}

int Window::wheelNotches(WPARAM wParam)
{
    // The cast to short keeps the sign: a high word of 0xFF88 is -120 and gives -1, where unsigned
    // it would give 545. The division drops fractions, so a fine wheel step of 40 gives 0.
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
    ports.menu->wake();
}

// Keys that act return early or set what follows; keys left at thenTypeAhead go on to the
// type-ahead block. Return, Escape and Delete end here with neither a wake nor a frame request.
void Window::onKeyDown(WPARAM key)
{
    const bool control = modifierHeld(VK_CONTROL);
    const bool shift = modifierHeld(VK_SHIFT);
    const int code = int(key);
    WindowFolderPort& folder = *ports.folder;
    // After the key: standby wakes, or it draws one frame.
    enum Then { thenTypeAhead, thenWake, thenFrame } then = thenTypeAhead;
    switch (code) {
    case VK_RETURN:
        if (room)
            folder.openSelection();
        return;
    case VK_ESCAPE:
        return;
    case VK_SPACE:
        if (!globalSettings || !globalSettings->wallpaperOnSpaceKey || wallpaperMode == 1)
            return;
        setWallpaperMode(2, 0);
        then = thenWake;
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (!folder.spaceTakesKey(code))
            folder.moveSelectionByKey(code);
        then = thenFrame;
        break;
    case VK_DELETE: {
        if (!room)
            return;
        const bool toBin = !shift;
        int deleted = folder.deleteInSpace(toBin);
        // A result of 2 from the space ends the matter. With any other result the folder's
        // selection is deleted instead, and the refresh below goes by that second result.
        if (deleted != 2)
            deleted = folder.deleteSelection(toBin);
        if (deleted == 2 && folder.refreshesAfterDelete())
            folder.refreshFolder();
        if (folder.systemIconsChanged())
            folder.updateIconPlacement();
        return;
    }
    case 'A':
    case 'C':
    case 'V':
    case 'X':
        // Without Ctrl these are ordinary letters: the break leaves thenTypeAhead set, so a plain
        // C types ahead.
        if (!control)
            break;
        if (!folder.spaceTakesKey(code)) {
            if (code == 'C')
                folder.copySelection();
            else if (code == 'V')
                folder.pasteIntoFolder();
            else if (code == 'X')
                folder.cutSelection();
        }
        then = thenWake;
        break;
    case VK_F2:
        if (!folder.spaceTakesKey(code))
            folder.renameSelection();
        then = thenFrame;
        break;
    case VK_F5:
        folder.refreshSpaces();
        folder.refreshFolder();
        then = thenWake;
        break;
    default:
        break;
    }
    if (then == thenTypeAhead) {
        // Every other key types ahead, unless Ctrl or Shift is held.
        if (control || shift)
            return;
        // For letters and digits the virtual key code equals the character, with letters in upper
        // case: the M key arrives as 'M' whether or not Caps Lock is on.
        if (!folder.spaceTakesKey(code))
            folder.typeAhead(wchar_t(code));
        then = thenFrame;
    }
    if (then == thenWake)
        ports.menu->wake();
    else
        ports.menu->requestFrame();
}
