// What decorations ask of the room they stand in: its window and box, its objects, the free
// places and floor cells for new objects, its walls, camera, settings and lights, and its
// design. The room implements it.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "decorations/Design.h"

#include <stdint.h>

class BaseEntity;
class CameraInterface;
class Decoration;
class FolderRoom;
class Room;
class TextureProj;
class Window;

class DecorationRoom
{
public:
    // The decorations' side of a room; set by the rooms' code.
    static DecorationRoom* (*of)(Room* room);
    // of (room); null for a null room.
    static DecorationRoom* get(Room* room) { return room && of ? of(room) : nullptr; }
    // The rooms of the room manager; null without one. Set by the room manager.
    static SCList<Room>* (*allRooms)();
    // Set while a room's walls draw the mirrored scene; decorations read it while they draw.
    static int mirrorPass;

    virtual ~DecorationRoom() {}
    virtual Window* getWindow() = 0;
    // The same room as the folder models and virtual spaces take it.
    virtual FolderRoom* getFolderRoom() = 0;
    // The walls' bounding box while the room is built, else an empty box.
    virtual const bbox3d& getRoomBox() const = 0;
    // A point on the floor for a placement kind 0 to 5 of an object of bounding radius radius.
    virtual vec3d& getTopPosition(vec3d& position, int32_t kind, float radius) const = 0;
    // The room's objects; null without its entity list.
    virtual SCList<BaseEntity>* getEntityList() = 0;
    // The entity list deletes the entity (nothing when it is not in the list).
    virtual void removeEntity(BaseEntity* entity) = 0;
    // No object of the room stays selected.
    virtual void unselectEntities() = 0;
    // The decoration moves to the package at index among the packages of its category.
    virtual void changeDecoPackage(Decoration* decoration, int index) = 0;
    // The free place on the floor that gains most distance from positions over its distance
    // from origin (the room's free-place search).
    virtual vec3d& findFreePlace(vec3d& out, const vec3d* positions, int32_t count, const vec3d& origin, float blend,
                                 float minFree, float margin) = 0;
    // The next free floor cell, or on a full floor the next cell of the stack: point is then
    // the height the object's bottom lies at (above what stands over the cell) and layer the
    // further layers to go up (0 when point holds the height already); false when there is
    // neither or no raster.
    virtual bool nextFloorCell(vec3d& point, int& layer) = 0;
    // While the room is built: the raster's placement matrix; false without a raster.
    virtual bool getRasterPlacement(matrix3d& out) = 0;
    // The walls exist (the three below need them).
    virtual bool hasWalls() const = 0;
    // Outward plane of a face of the walls (box-face order).
    virtual plane3d getWallPlane(int face) const = 0;
    // The box's centre moved so that the box lies inside the walls; the ceiling never pushes,
    // and with skip set neither does the given face.
    virtual vec3d keepInside(const bbox3d& box, int face, bool skip) const = 0;
    // The wall the ray from inside reaches: 1 with its point, else 0.
    virtual int intersectWalls(const vec3d& origin, const vec3d& direction, vec3d* point) const = 0;
    // Camera: whether it follows target; following target (the current mode remembered);
    // back to the remembered mode. False and nothing without a camera.
    virtual bool isCameraFollowing(const CameraInterface* target) = 0;
    virtual bool startCameraFollow(CameraInterface* target) = 0;
    virtual bool endCameraFollow() = 0;
    // The room file with force; nothing without settings.
    virtual void saveRoomSettings() = 0;
    // The selected icons' pins go.
    virtual void detachSelectedIcons() = 0;
    // A light or projection of an object reaches the walls, the sun and the lens flare.
    virtual void addTextureProjection(TextureProj* projection) = 0;
    virtual void applyDesign(Design::Package* worn, bool takeLook) = 0;
    virtual Design::Package* getDesign() const = 0;
    // The design of oldName is now called as renamed: the room follows when it wears it.
    virtual void followDesignRename(const String& oldName, Design::Package* renamed) = 0;
};
