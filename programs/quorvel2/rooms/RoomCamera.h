// The camera of a room as the shell asks about it: no pending moves.
#pragma once

#include "rooms/Room.h"

class Room::Camera
{
public:
    // True while camera moves are queued.
    bool hasPendingMoves() const { return false; }
};
