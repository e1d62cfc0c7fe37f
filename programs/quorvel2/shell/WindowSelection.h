// The rubber band of a window: a press on empty space opens a lasso or rectangle that selects
// the desktop items inside it; a press on an object starts picking it up.
#pragma once

#include "shell/Window.h"

#include "render/UserInterfaceAreaSelection.h"

class Window::Selection : public UserInterface::AreaSelection
{
public:
    enum State { idle = 0, banding = 1, objectPressed = 2 };

    // The band's shape from the global settings.
    explicit Selection(Window* window);

    // The first three points: nothing to do.
    void onBegin() override {}
    // The outline changed: the items inside it are selected.
    void onChange() override { onSelect(); }

    void onLeftButtonDown();
    void onLeftButtonUp();
    // The band follows the cursor.
    void update();
    // The band in the room's selection colours.
    void draw();
    void onSelect();
    void begin();
    void cancel();

    int getState() const { return state; }

private:
    Window* window;
    int state;
};
