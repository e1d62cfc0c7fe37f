// The room as its folder models, icons, grab and virtual spaces see it; the room implements it.
#pragma once

#include "core/SCList.h"
#include "render/Device.h"

#include <stdint.h>

class BaseEntity;
class BaseEntityData;
class Decoration;
class IconManager;
class Raster;
class Room;
class String;
class Window;
struct bbox3d;
struct vec3d;

class FolderRoom
{
public:
    // The wall view's "no surface".
    static const int32_t noSurface = 7;

    virtual ~FolderRoom() {}

    // The room itself, as the decorations built into it take it.
    virtual Room* asRoom() = 0;

    // The window that shows the room (its folder side through FolderManager::windowShowing);
    // null without one.
    virtual Window* getWindow() = 0;
    virtual IconManager* getIconManager() = 0;
    // The placement raster while the room is built, else null.
    virtual Raster* getRaster() = 0;
    virtual int32_t getIsNew() const = 0;
    // The room box: the walls' bounding box while the room is built, else an empty box.
    virtual const bbox3d& getRoomBox() const = 0;

    // ---- Settings.
    // The names of the item style packages in the room settings' order; null without settings.
    virtual const String* getItemPackageNames() = 0;
    // True when the room's system-icon record hides the system kind.
    virtual bool hidesSystemIcon(int32_t kind) = 0;
    // The path of the room's folder; null without settings.
    virtual const String* getFolderPath() = 0;

    // ---- Objects.
    // The room's objects in list order; null without an entity manager.
    virtual SCList<BaseEntity>* getObjects() = 0;
    // The tray that takes new items (see the entity manager's rule), or null.
    virtual Decoration* findPutHereTray(bool force) = 0;
    // The render view the room's objects are built into; null without one.
    virtual D3D::Device::SwapChain* getObjectView() = 0;
    // Every grabbed object let go.
    virtual void releaseAllObjects() = 0;
    // The records of the room's objects appended to records.
    virtual void collectObjectRecords(SCList<BaseEntityData>& records) = 0;

    // ---- Walls.
    // True while the room has its walls (it is built).
    virtual bool hasWalls() = 0;
    // The surface (0 to 5) the ray from start along direction meets first; noSurface when it
    // meets none or the room has no walls.
    virtual int32_t surfaceAlong(const vec3d& start, const vec3d& direction) = 0;
    // The walls' rigid body goes to sleep (nothing without walls).
    virtual void sleepWalls() = 0;
};
