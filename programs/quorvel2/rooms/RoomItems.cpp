// The room as its icons, grab and virtual spaces see it: settings, objects and walls.
#include "rooms/Room.h"

#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"

#include "items/IconManager.h"
#include "scene/CollisionBody.h"
#include "scene/PhysicsKit.h"

// Answers questions about a room's icons, objects and walls by forwarding to its settings, entity
// manager or mesh. A room may lack any of these parts, and then the answer is null, false or
// noSurface, or nothing is done, so callers check the result instead of the room's state.
static_assert(Room::Settings::itemPackageCount == IconManager::StylePackageCount,
              "one style package name per item package");

const String* Room::getItemPackageNames()
{
    return settings ? settings->itemPackages : nullptr;
}

// Without settings nothing counts as hidden; true needs existing settings whose isShown denies the
// kind.
bool Room::hidesSystemIcon(int32_t kind)
{
    const Settings::SystemIcons* shown = settings ? settings->systemIcons : nullptr;
    return shown && !shown->isShown(kind);
}

const String* Room::getFolderPath()
{
    return settings ? &settings->folder : nullptr;
}

SCList<BaseEntity>* Room::getObjects()
{
    return entityManager ? &entityManager->getEntities() : nullptr;
}

Decoration* Room::findPutHereTray(bool force)
{
    return entityManager ? entityManager->findPutHereTray(force) : nullptr;
}

D3D::Device::SwapChain* Room::getObjectView()
{
    return entityManager ? entityManager->getView() : nullptr;
}

void Room::releaseAllObjects()
{
    if (entityManager)
        entityManager->releaseAll();
}

void Room::collectObjectRecords(SCList<BaseEntityData>& records)
{
    if (entityManager)
        entityManager->collectEntityRecords(records);
}

int32_t Room::surfaceAlong(const vec3d& start, const vec3d& direction)
{
    int surface = noSurface;
    vec3d point;
    // The hit point is received but dropped; only the surface number matters to the caller.
    if (!mesh || !mesh->intersectRay(start, direction, &point, nullptr, nullptr, &surface, nullptr))
        return noSurface;
    return surface;
}

void Room::sleepWalls()
{
    if (!mesh)
        return;
    // A mesh can exist while no body is bound to it, hence the second null test.
    if (PhysicsKit::Body* walls = mesh->getCollisionBody().bound())
        walls->sleep();
}
