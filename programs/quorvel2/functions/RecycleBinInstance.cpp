// A placed recycle bin: the trash cut at the bin's fill level, hidden when the bin is empty
// (with the emptied sound); icons dragged over the basket make it glow and, let go there, are
// deleted.
#include "functions/RecycleBinInstance.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/Grab.h"
#include "functions/FunctionHost.h"
#include "items/IconManager.h"
#include "rooms/Room.h"
#include "rooms/RoomSettings.h"

#include "core/OrientedBox.h"
#include "platform/OSVersion.h"
#include "platform/RecycleBinQuery.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>

#include <new>

// Ties one placed bin to the system's recycle bin. The constructor finds the sub-entity that shows
// the trash mesh, and without one the later steps do nothing. update() then follows the fill
// level, handles icons that were let go, renews the glow and last sets the clip plane from the
// level; onIdle() follows the level alone. dropOntoBasket() and glowWhileDragging() share
// dragGlow: set in one step while icons hang over the basket, it tells the next step that a
// release happened there.
typedef DecoManager::Functions::RecycleBin::Instance BinInstance;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

// The package's name of the mesh that the sub-entity shows, or an empty text.
String meshNameOf(Decoration* decoration, const EntityManager::SubEntity* subEntity)
{
    ::EntityManager::StoredMesh* stored = subEntity ? subEntity->getStoredMesh() : nullptr;
    DecoManager::Package* package = decoration->getDecoPackage();
    if (!stored || !package)
        return String();
    // Stored meshes carry the package meshes' internal names.
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (stringsEqual(node->element->getName(), stored->name))
            return node->element->meshName;
    return String();
}

// Height is ignored, and boxes that merely touch count as overlapping: x ranges 0 to 2 and 2 to 3
// meet.
bool overlapsInXY(const bbox3d& a, const bbox3d& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

} // namespace

uint32_t (*BinInstance::clock)() = systemClock;
SHORT(WINAPI* BinInstance::keyState)(int key) = GetKeyState;

BinInstance* BinInstance::create(RecycleBin& definition, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

BinInstance::Instance(RecycleBin& owner, Decoration* body)
    : definition(owner), decoration(body), trashEntity(nullptr), level(0.0f), lastQuery(0), dragGlow(false)
{
    // The first step queries at once.
    lastQuery = clock() - uint32_t(queryInterval) - 1;
    if (!decoration || !definition.trash)
        return;
    for (SCList<EntityManager::SubEntity>::Node* node = decoration->subEntities.getHead(); node; node = node->next)
        if (stringsEqual(meshNameOf(decoration, node->element), definition.trash->meshName)) {
            trashEntity = node->element;
            trashEntity->clipPlaneOn = 1;
            break;
        }
}

float BinInstance::queryFillLevel()
{
    return RecycleBinQuery::fillLevel(RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
}

void BinInstance::update()
{
    if (!trashEntity || !decoration)
        return;
    OrientedBox world;
    // The trash's local box is taken to world space, and its second axis, scaled by the half
    // extent, leads from the centre to two opposite faces. Their centres are the empty and the
    // full end between which the plane moves.
    trashEntity->box.transform(world, decoration->worldMatrix);
    vec3d reach, bottom, top;
    vec3d::scaled(reach, world.axis2, world.half2);
    vec3d::minus(bottom, world.center, reach);
    vec3d::plus(top, world.center, reach);
    showFillLevel();
    // The drop must come before the glow step: glowWhileDragging() clears dragGlow as soon as
    // nothing is held, and the release would go unnoticed.
    dropOntoBasket();
    glowWhileDragging();
    // A sub-entity with a draw matrix of its own takes the plane's direction from that one, not
    // from the decoration's.
    const matrix3d& matrix = trashEntity->drawMatrix ? *trashEntity->drawMatrix : decoration->worldMatrix;
    trashEntity->clipPlane = RecycleBin::fillPlane(bottom, top, matrix.getRow(2), level);
}

void BinInstance::onIdle()
{
    if (trashEntity && decoration)
        showFillLevel();
}

void BinInstance::showFillLevel()
{
    // The signed difference survives the wrap of the 32-bit clock: from 0xFFFFFF00 to 0x00000300
    // it is 0x400, or 1024 ms, and the query runs.
    if (int32_t(clock() - lastQuery) <= queryInterval)
        return;
    const float queried = queryFillLevel();
    // The clock is read again, so the interval counts from the end of the query, however long that
    // took.
    lastQuery = clock();
    // An unchanged level ends here, which keeps the emptied sound from repeating. As level starts
    // at 0, a bin already empty at placement plays no sound.
    if (queried == level)
        return;
    level = queried;
    if (level == 0.0f) {
        RecycleBinQuery::playEmptiedSound();
        trashEntity->hidden = 1;
    } else {
        trashEntity->hidden = 0;
    }
    Room* room = decoration->getRoom();
    if (room && room->getWindow())
        FunctionHost::instance->wake(room->getWindow());
}

void BinInstance::dropOntoBasket()
{
    Room* room = decoration->getRoom();
    // A release is seen as a state: nothing is held in this room any more, but the drag glow of
    // the previous step is still on.
    if (!::grab || !room || ::grab->isHoldingIn(room) || !dragGlow || !decoration->getGlow().isActive())
        return;
    IconManager* icons = room->getIconManager();
    if (!icons)
        return;
    // The high bit of the key state means that the key is down; with Shift held the first argument
    // below becomes false.
    const bool forGood = (keyState(VK_SHIFT) & 0x8000) != 0;
    if (icons->deleteSelected(!forGood, false) == 2 && OSVersion::instance().isWindowsXP())
        icons->reload();
    Room::Settings* settings = room->getSettings();
    if (settings && settings->systemIcons && settings->systemIcons->read())
        icons->updatePlacement();
}

void BinInstance::glowWhileDragging()
{
    Room* room = decoration->getRoom();
    Grab::Interface* held = ::grab && room && ::grab->isHoldingIn(room) ? ::grab->getHeld() : nullptr;
    BaseEntity* object = held ? static_cast<BaseEntity*>(held) : nullptr;
    // The basket itself may be the object being dragged, and it must not react to its own box.
    // Objects without an item are ignored too.
    if (object && object != decoration && object->isGrabbed() && object->hasItem()) {
        bbox3d theirs;
        object->getBounds(theirs);
        if (overlapsInXY(decoration->worldBox, theirs)) {
            if (!decoration->getGlow().isActive())
                decoration->getGlow().start(decoration, nullptr, 2);
            dragGlow = decoration->getGlow().isActive();
            return;
        }
    }
    // Only the glow this instance started: a drop target's or a selection's glow stays.
    if (dragGlow)
        decoration->getGlow().stop();
    dragGlow = false;
}
