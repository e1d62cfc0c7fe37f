// The virtual spaces of a window as the shell asks about them: none open.
#pragma once

class Window;

class VirtualSpaceManager
{
public:
    explicit VirtualSpaceManager(Window*) {}

    // True while a space is open or moving.
    bool isBusy() const { return false; }
};
