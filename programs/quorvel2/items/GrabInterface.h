// An input handler of a window: mouse events are offered to a window's handlers in list
// order until one takes them.
#pragma once

class GrabInterface
{
public:
    virtual ~GrabInterface() = default;
};
