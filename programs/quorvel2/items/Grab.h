// The grab controller as the shell asks about it: it holds nothing here.
#pragma once

#include "scene/EntityManager.h"

#include <stdint.h>

class Room;
class Window;
struct bbox3d;
struct matrix3d;

class Grab
{
public:
    // The per-object half of grabbing, a base of every room object.
    class Interface
    {
    public:
        Interface() : grabbed(0) {}
        virtual ~Interface() = default;
        // The end of a drag: the object is let go.
        virtual void releaseGrab() { grabbed = 0; }
        // The object's physics component, or null.
        virtual EntityManager::Physics* getBody() = 0;
        // The world matrix through which the grab point maps onto the object.
        virtual const matrix3d& getGrabMatrix() = 0;
        // The object's world bounding box.
        virtual const bbox3d& getBounds() = 0;
        bool isGrabbed() const { return grabbed != 0; }

        int32_t grabbed;
    };

    // True when the held object belongs to the room.
    bool holdsObjectInRoom(const Room* room) const;
    // Cursor motion over an idle window.
    void onIdleCursorMove(Window* window);
};

extern Grab* grab;
