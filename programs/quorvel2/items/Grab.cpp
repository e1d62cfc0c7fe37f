// The grab controller without an object.
#include "items/Grab.h"

Grab* grab = nullptr;

bool Grab::holdsObjectInRoom(const Room*) const
{
    return false;
}

void Grab::onIdleCursorMove(Window*) {}
