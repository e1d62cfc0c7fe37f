// Grabbing the objects of one room with its window's mouse: the press picks an object and
// grabs it with the selected icons, every frame drags them, the release drops and throws.
#pragma once

#include "items/Grab.h"

#include <windows.h>

#include <stdint.h>

class BaseEntity;
class Room;

class RoomGrab : public Grab::Scene
{
public:
    explicit RoomGrab(Room* room);

    // The window's left button went down at a point of its client area; true when an object
    // of the room took the press.
    bool onLeftDown(int x, int y);
    // The left button went up: the drop, then every grabbed object let go.
    void onLeftUp();
    // Per frame: the left button read from the system (the window routes no mouse messages
    // here yet), then the held object's drag and every grabbed object's spring.
    void frameUpdate();

    const Room* getRoom() const override { return room; }
    bool getCursor(Grab::Cursor& cursor) override;
    const bbox3d& getRoomBox() override;
    float getFloorZ() override;
    int getLifters(const Grab::Interface* held, DynArray<bbox3d>& boxes) override;
    Grab::Interface* findDropTarget(Grab::Interface* held) override;
    void dropOnto(Grab::Interface* target) override;
    void showGrabCursor() override;

private:
    // The cursor in client pixels; false when it is not over the window.
    bool cursorPixel(POINT& pixel);
    // The camera's ray through a client pixel; false without a view.
    bool rayThrough(const POINT& pixel, vec3d& start, vec3d& direction);
    // The room object whose mesh the sub-entity is, or null.
    BaseEntity* entityOf(const void* hitOwner);

    Room* room;
    int32_t buttonDown;
    POINT pressPixel;
};
