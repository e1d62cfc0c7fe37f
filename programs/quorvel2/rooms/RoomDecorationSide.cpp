// The room as its decorations see it: its objects, free places and floor cells, walls,
// camera, settings and icons.
#include "rooms/Room.h"

#include "items/IconManager.h"
#include "items/Raster.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"

SCList<BaseEntity>* Room::getEntityList()
{
    return entityManager ? &entityManager->getEntities() : nullptr;
}

void Room::removeEntity(BaseEntity* entity)
{
    if (!entityManager)
        return;
    for (SCList<BaseEntity>::Node* node = entityManager->getEntities().getHead(); node; node = node->next)
        if (node->element == entity) {
            entityManager->removeNode(node);
            return;
        }
}

void Room::unselectEntities()
{
    entityManager->unselectAll();
}

void Room::changeDecoPackage(Decoration* decoration, int index)
{
    entityManager->changeDecoPackage(decoration, index);
}

vec3d& Room::findFreePlace(vec3d& out, const vec3d* positions, int32_t count, const vec3d& origin, float blend,
                           float minFree, float margin)
{
    return findFreePlaceAmong(out, getRoomBox(), positions, count, origin, nullptr, false, blend, minFree, margin,
                              nullptr);
}

namespace {

// Free height above what stands over a cell, so that a stacked object starts apart.
const float stackGap = 0.05f;

} // namespace

bool Room::nextFloorCell(vec3d& point, int& layer)
{
    if (!raster)
        return false;
    if (raster->firstFreeCell(4, point, true))
        return true;
    // On top of whatever already stands over a cell (icons stacked before, a taller
    // decoration) and bears the object, a little apart, so that nothing starts inside
    // another object.
    float top = 0.0f;
    if (!raster->nextFloorStack(point, top))
        return false;
    if (top < point.z)
        point.z = top - stackGap;
    layer = 0;
    return true;
}

bool Room::getRasterPlacement(matrix3d& out)
{
    if (!raster)
        return false;
    out = raster->getPlacementMatrix();
    return true;
}

plane3d Room::getWallPlane(int face) const
{
    return mesh->getWallPlane(face);
}

vec3d Room::keepInside(const bbox3d& box, int face, bool skip) const
{
    return mesh->keepInside(box, face, skip);
}

int Room::intersectWalls(const vec3d& origin, const vec3d& direction, vec3d* point) const
{
    return mesh->intersectRay(origin, direction, point, nullptr, nullptr, nullptr, nullptr);
}

bool Room::isCameraFollowing(const CameraInterface* target)
{
    return camera && camera->getMode() == 3 && camera->getTarget() == target;
}

bool Room::startCameraFollow(CameraInterface* target)
{
    if (!camera)
        return false;
    camera->remember();
    camera->setMode(1, nullptr);
    camera->setMode(3, target);
    return true;
}

bool Room::endCameraFollow()
{
    if (!camera)
        return false;
    camera->setMode(camera->getSavedMode(), camera->getSavedTarget());
    return true;
}

void Room::saveRoomSettings()
{
    if (settings)
        settings->save(true);
}

void Room::detachSelectedIcons()
{
    if (iconManager)
        iconManager->detachSelected();
}
