// The window's area selection: its press rules (object press, Shift moves the selection,
// Ctrl makes a pile), the band and the selection of what it encloses.
#include "shell/WindowSelection.h"

#include "base/GlobalSettings.h"

#include "rooms/Room.h"

// Turns left-button input on a window into one of three things: a press on an object, an action on
// the existing selection, or a band that selects what it encloses. The state field decides what
// later events mean: update() feeds the cursor to the band while it is banding, and
// onLeftButtonUp() either finishes the object press or ends the band, then returns to idle.
// Outline changes come back through onChange() to onSelect(), which passes the selection to the
// folder port.
Window::Selection::Selection(Window* owner) : window(owner), state(idle)
{
    setMode(globalSettings ? globalSettings->selectionMode : modeLasso);
}

void Window::Selection::onLeftButtonDown()
{
    if (!window)
        return;
    InputContext context = window->makeInputContext();
    if (window->offer(&GrabInterface::onLeftButtonDown, context))
        return;
    WindowRoomPort& rooms = *window->getPorts().room;
    WindowFolderPort& folder = *window->getPorts().folder;
    if (state == idle && rooms.pickObject(1)) {
        state = objectPressed;
        return;
    }
    if (!window->getRoom())
        return;
    // Read before anything is unselected, because both the Shift branch and the pile branch depend
    // on the selection as it was at the press.
    const bool anySelected = rooms.countSelectedEntities() > 0;
    if (GetKeyState(VK_SHIFT) < 0 && anySelected) {
        if (rooms.faceUnderCursor() == 4)
            rooms.arrangeIcons(0, true);
        else
            rooms.moveSelectionToCursor(0);
        return;
    }
    // Without Ctrl the folder's items are unselected; with Ctrl they stay selected. The pile has
    // to be made before unselectEntities() below clears the entities it is made from.
    if (GetKeyState(VK_CONTROL) >= 0)
        folder.unselectItems();
    else if (anySelected && rooms.faceUnderCursor() == 4)
        rooms.createPileAtMenuPoint();
    rooms.unselectEntities();
    folder.unselectSpaces();
    if (!rooms.isGameOpen())
        begin();
}

void Window::Selection::begin()
{
    state = banding;
    AreaSelection::begin(window->getCursorState().position);
}

void Window::Selection::update()
{
    if (state == banding)
        addPoint(window->getCursorState().position);
}

void Window::Selection::onSelect()
{
    // Shift is read at each outline change, so pressing or releasing it during the drag affects
    // the next selection.
    window->getPorts().folder->selectInOutline(GetKeyState(VK_SHIFT) < 0);
}

void Window::Selection::onLeftButtonUp()
{
    if (state == objectPressed) {
        window->getPorts().room->endEntityPress();
        window->getPorts().room->releaseGrab();
    } else {
        cancel();
    }
    state = idle;
}

void Window::Selection::cancel()
{
    end();
    state = idle;
}

void Window::Selection::draw()
{
    Room* room = window->getRoom();
    if (room)
        AreaSelection::draw(room->getSelectionColour(1), room->getSelectionColour(0));
}
