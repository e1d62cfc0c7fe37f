// The grab controller as the shell asks about it: it holds nothing here.
#pragma once

class Room;
class Window;

class Grab
{
public:
    // True when the held object belongs to the room.
    bool holdsObjectInRoom(const Room* room) const;
    // Cursor motion over an idle window.
    void onIdleCursorMove(Window* window);
};

extern Grab* grab;
