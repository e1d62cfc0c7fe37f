// The entities of a room as the shell asks about them: none, so always at rest.
#pragma once

#include "rooms/Room.h"

class Room::EntityManager
{
public:
    // True when no entity of the room is moving.
    bool allAtRest() const { return true; }
    // True when no entity moves or is kept busy by its decoration functions.
    bool isIdle() const { return true; }
};
