// Grabbing the objects of one room with its window's mouse: the window's press on an object
// grabs it with the selected icons, every frame drags them, the window's release drops and throws.
#pragma once

#include "decorations/Grab.h"

class BaseEntity;
class Decoration;
class FolderRoom;
class Window;

class RoomGrab : public Grab::Scene
{
public:
    explicit RoomGrab(FolderRoom* room);
    ~RoomGrab() override;

    // The window's left press hit the mesh owned by hitOwner at hitPoint: a movable object of
    // the room is grabbed, with the selected icons when it is one; true when it was.
    bool press(const void* hitOwner, const vec3d& hitPoint);
    // True when the press at hitPoint lies within the decoration's translate box: the grab
    // then keeps the decoration's orientation.
    bool translatesAt(Decoration* decoration, const vec3d& hitPoint);
    // The window's left release: the drop, then every grabbed object let go.
    void release();
    // Per frame while an object of the room is held: the grabbed objects follow, the held one drags.
    void frameUpdate();

    const FolderRoom* getRoom() const override { return room; }
    bool getCursor(Grab::Cursor& cursor) override;
    const bbox3d& getRoomBox() override;
    float getFloorZ() override;
    int getLifters(const Grab::Interface* held, DynArray<bbox3d>& boxes) override;
    Grab::Interface* findDropTarget(Grab::Interface* held) override;
    void dropOnto(Grab::Interface* target) override;
    void showGrabCursor() override;

private:
    // The room object whose mesh the sub-entity is, or null.
    BaseEntity* entityOf(const void* hitOwner);

    FolderRoom* room;
};

// The window's hover step (every frame, and on cursor motion over an idle window): with no
// button down and no input handler taking the hover, the room object under the cursor becomes
// the grab controller's hovered one; over empty space the room's tooltip and the cursor follow
// the selection.
void hoverUnderCursor(Window* window);
