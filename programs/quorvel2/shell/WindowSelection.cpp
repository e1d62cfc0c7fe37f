// The window's area selection: its press rules (object press, Shift moves the selection,
// Ctrl makes a pile), the band and the selection of what it encloses.
#include "shell/WindowSelection.h"

#include "base/GlobalSettings.h"
#include "shell/WindowParts.h"

#include "rooms/Room.h"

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
    WindowParts& parts = *Window::parts;
    if (state == idle && parts.ask(*window, WindowParts::pickObject, 1)) {
        state = objectPressed;
        return;
    }
    if (!window->getRoom())
        return;
    const bool anySelected = parts.ask(*window, WindowParts::countSelectedEntities, 0) > 0;
    if (GetKeyState(VK_SHIFT) < 0 && anySelected) {
        if (parts.ask(*window, WindowParts::roomFace, 0) == 4)
            parts.act(*window, WindowParts::selectionArrangeOnFloor, 0);
        else
            parts.act(*window, WindowParts::selectionMoveToCursor, 0);
        return;
    }
    if (GetKeyState(VK_CONTROL) >= 0)
        parts.act(*window, WindowParts::folderUnselectAll, 0);
    else if (anySelected && parts.ask(*window, WindowParts::roomFace, 0) == 4)
        parts.act(*window, WindowParts::createPileAtMenuPoint, 0);
    parts.act(*window, WindowParts::entitiesUnselectAll, 0);
    parts.act(*window, WindowParts::spacesUnselectAll, 0);
    if (!parts.ask(*window, WindowParts::gameOpen, 0))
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
    Window::parts->act(*window, WindowParts::selectInOutline, GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
}

void Window::Selection::onLeftButtonUp()
{
    if (state == objectPressed) {
        Window::parts->act(*window, WindowParts::entitiesEndPress, 0);
        Window::parts->act(*window, WindowParts::grabRelease, 0);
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
