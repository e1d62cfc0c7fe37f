// The room's objects gathered on the floor or a wall, piled, and brought back when they left
// the room.
#include "rooms/RoomEntityManager.h"

#include "items/IconManagerIcon.h"

#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "items/Raster.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomTray.h"
#include "rooms/RoomSettings.h"
#include "base/GlobalSettings.h"

#include <algorithm>
#include <math.h>
#include <new>
#include <vector>

namespace {

// Where a ray meets the room. The fields hold usable values only after hitRoom has returned true;
// normal and up are then handed on to the move tasks, and face tells the raster which surface to
// search for cells.
struct Hit
{
    vec3d point, normal, up;
    int face;
};

// Returns false for a room without a mesh too, so a caller that got true may use room->getMesh()
// without testing it. The room itself must not be null.
bool hitRoom(Room* room, const vec3d& start, const vec3d& direction, Hit& hit)
{
    const Room::Mesh* mesh = room->getMesh();
    return mesh && mesh->intersectRay(start, direction, &hit.point, &hit.normal, &hit.up, &hit.face, nullptr);
}

// The selected objects (with selectedOnly) or the unpinned icons, icons and plain decorations
// apart; icons sorted by the folder model's comparator for keys other than 0 and 1.
void collect(SCList<BaseEntity>& entities, bool selectedOnly, bool pinnableOnly, int sortKey,
             const FolderManager* model, std::vector<Decoration*>& icons, std::vector<Decoration*>& others)
{
    for (SCList<BaseEntity>::Node* n = entities.getHead(); n; n = n->next) {
        Decoration* d = static_cast<Decoration*>(n->element);
        if (selectedOnly) {
            if (!d->isSelected())
                continue;
            // The pin test applies to selected objects only: one without a package, or whose
            // package lacks the Pin function, is dropped here.
            if (pinnableOnly && !(d->getDecoPackage() && d->getDecoPackage()->getFunctions().Pin))
                continue;
            (d->hasItem() ? icons : others).push_back(d);
        } else if (d->hasItem() && !d->getFunctions().getPin()) {
            // In this mode others stays empty, since only objects with an item are gathered.
            icons.push_back(d);
        }
    }
    FolderManager::Comparator compare = FolderManager::getComparator(sortKey);
    // Without a comparator or a model the icons keep the order of the entity list, as they do for
    // keys 0 and 1. The stable sort also leaves icons that compare equal in that order.
    if (icons.size() > 1 && sortKey != 0 && sortKey != 1 && compare && model)
        std::stable_sort(icons.begin(), icons.end(), [&](Decoration* a, Decoration* b) {
            return compare(model, *FolderManager::Item::of(a->getItem()), *FolderManager::Item::of(b->getItem())) < 0;
        });
}

} // namespace

// Works in two ways. With selectedOnly the selection gathers round the point the ray hits, on
// whichever face that is; otherwise the ray is ignored and the unpinned icons are spread over
// surface 4.
void Room::EntityManager::tileOnFloor(int sortKey, bool selectedOnly, const vec3d& rayStart,
                                      const vec3d& rayDirection, const FolderManager* model)
{
    Raster* raster = room->getRaster();
    if (!raster)
        return;
    std::vector<Decoration*> icons, others;
    collect(entities, selectedOnly, false, sortKey, model, icons, others);
    const vec3d down(0.0f, 0.0f, -1.0f), north(0.0f, 1.0f, 0.0f);
    if (selectedOnly) {
        Hit hit;
        if (!hitRoom(room, rayStart, rayDirection, hit))
            return;
        // A mixed selection moves its icons only; the other decorations move when no icon is
        // selected.
        std::vector<Decoration*>& movers = icons.empty() ? others : icons;
        raster->update(true, false, Raster::kAllSurfaces);
        DynArray<vec3d> positions(8);
        int n = raster->nearestFreeCells(hit.face, hit.point, int(movers.size()), positions);
        // The raster may find fewer cells than asked for. With 5 movers and n = 3, the first three
        // in sorted order move and the last two stay where they are.
        for (int i = 0; i < n && i < int(movers.size()); ++i)
            movers[i]->getFunctions().startTask(1, *positions.at(i), hit.normal, hit.up, 0.0f, nullptr);
        return;
    }
    raster->update(false, true, 4);
    for (Decoration* icon : icons) {
        vec3d cell;
        // Key 1 gives each icon the free cell nearest to its own centre, so the layout is roughly
        // kept. Other keys fill the cells from the first free one on, which makes the order of
        // icons the order on the floor.
        int found = sortKey == 1 ? raster->nearestFreeCell(4, icon->worldOrientedBox.center, cell, true)
                                 : raster->firstFreeCell(4, cell, true);
        if (found)
            icon->getFunctions().startTask(1, cell, down, north, 0.0f, nullptr);
    }
}

// Like tileOnFloor for a selection, but limited to objects that can be pinned and started as task
// 2 instead of 1. The face comes from the ray, and nothing here checks that it is a wall.
void Room::EntityManager::pinToWall(int sortKey, const vec3d& rayStart, const vec3d& rayDirection,
                                    const FolderManager* model)
{
    std::vector<Decoration*> icons, others;
    collect(entities, true, true, sortKey, model, icons, others);
    std::vector<Decoration*>& movers = icons.empty() ? others : icons;
    Hit hit;
    if (movers.empty() || !hitRoom(room, rayStart, rayDirection, hit))
        return;
    DynArray<vec3d> positions(8);
    // Without grid alignment n stays 1, so the first mover alone goes to the exact point hit. With
    // it, the raster replaces both the count and the positions.
    int n = 1;
    *positions.at(0) = hit.point;
    Raster* raster = room->getRaster();
    if (raster && globalSettings && globalSettings->wallAlignToGrid) {
        raster->update(true, false, Raster::kAllSurfaces);
        n = raster->nearestFreeCells(hit.face, hit.point, int(movers.size()), positions);
    }
    for (int i = 0; i < n && i < int(movers.size()); ++i)
        movers[i]->getFunctions().startTask(2, *positions.at(i), hit.normal, hit.up, 0.0f, nullptr);
}

// Finds a place for the pile near the point hit, builds the decoration there and fills it with the
// selected icons. Returns null when the package, the view or the hit is missing, or when the new
// pile cannot be kept.
Decoration* Room::EntityManager::createPile(DecoManager::Package* pilePackage, const vec3d& rayStart,
                                            const vec3d& rayDirection)
{
    D3D::Device::SwapChain* view = getView();
    Hit hit;
    if (!pilePackage || !view || !hitRoom(room, rayStart, rayDirection, hit))
        return nullptr;
    // Not null here, because hitRoom succeeds only with a mesh.
    const Room::Mesh* mesh = room->getMesh();
    BaseEntityData record;
    record.matrix.setRotationX(-90.0f);
    record.name = L"DefPile";
    record.category = DecoManager::getCategoryName(DecoManager::categorySysPile);

    bbox3d local = pilePackage->getBoundingBox();
    vec3d size(local.getSizeX(), local.getSizeY(), local.getSizeZ());
    bbox3d box;
    box.setCenterSize(hit.point, size);
    auto moveTo = [&](const vec3d& c) { box.setCenterSize(c, size); };
    moveTo(mesh->keepInside(box, 7, false));
    // Half the box diagonal, the radius of a sphere round the pile, so the push below holds
    // whichever way the box is turned.
    const float pileRadius = 0.5f * size.length();
    // Pushed off every object it overlaps: at most three passes, inside the room after each
    // push; coincident centres push along +x.
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        for (SCList<BaseEntity>::Node* n = entities.getHead(); n; n = n->next) {
            OrientedBox pileBox;
            pileBox.setFromBBox(box);
            const OrientedBox& other = n->element->worldOrientedBox;
            if (!OrientedBox::intersects(pileBox, other))
                continue;
            vec3d d(box.center.x - other.center.x, box.center.y - other.center.y, 0.0f);
            float length = d.length();
            if (length == 0.0f) {
                d.set(1.0f, 0.0f, 0.0f);
                length = 1.0f;
            }
            // A factor for d, not a distance. With radii 2 and 1 and centres 2 apart, push is (2 +
            // 1 - 2 + 0.001) / 2 = 0.5005; d times that moves the pile 1.001, leaving the centres
            // 3.001 apart. Only x and y are pushed, as d has no height.
            const float push = (n->element->worldBox.radius + pileRadius - length + 0.001f) / length;
            vec3d c = box.center;
            c.x += d.x * push;
            c.y += d.y * push;
            // The box must be moved first, because keepInside works on the box as it stands. Its
            // correction can bring the pile back against a neighbour, which is why another pass
            // follows whenever something moved.
            moveTo(c);
            moveTo(mesh->keepInside(box, 7, false));
            moved = true;
        }
        if (!moved)
            break;
    }
    record.matrix.m41 = box.center.x;
    record.matrix.m42 = box.center.y;
    record.matrix.m43 = box.center.z;
    Decoration* pile = new (std::nothrow) Decoration(view, room, pilePackage, nullptr, &record, 4, true, true, nullptr);
    // The list did not take the pile, or the pile asked to be removed while it was built, so it is
    // still owned here and must be deleted.
    if (pile && (pile->isMarkedForRemoval() || !entities.append(pile))) {
        delete pile;
        return nullptr;
    }
    // Piles: the selected icons go into the new pile's first slot.
    RoomTray* tray = RoomTray::of(pile);
    if (tray && tray->getFirstFillMesh())
        tray->putSelected(tray->getFirstFillMesh());
    return pile;
}

void Room::EntityManager::recoverStrayEntities(int mode)
{
    recover(mode, false);
}

// Returns how many objects were treated. Mode 0 switches their physics bodies off, any other mode
// switches them on, and only mode 2 also moves them. With lostOnly, pinned objects are left alone
// and the test is isLost instead of the wider isStray.
int Room::EntityManager::recover(int mode, bool lostOnly)
{
    // Stray icons go into the tray that takes new items.
    Decoration* putHere = findPutHereTray(false);
    RoomTray* tray = RoomTray::of(putHere);
    bool putIntoTray = false;
    int count = 0;
    SCList<BaseEntity>::Node* next = nullptr;
    for (SCList<BaseEntity>::Node* n = entities.getHead(); n; n = next) {
        // Taken before the object is handled, so the walk can go on even if handling it unlinks
        // the node.
        next = n->next;
        Decoration* d = static_cast<Decoration*>(n->element);
        FunctionManager::PinListener* pin = d->getFunctions().getPin();
        if (lostOnly ? pin || !isLost(d) : !isStray(d)) {
            // In a full run, pinned objects that are in place are anchored again as well, though
            // not counted.
            if (pin && !lostOnly)
                pin->reanchor(false);
            continue;
        }
        if (pin)
            pin->reanchor(false);
        ++count;
        ::EntityManager::Physics* physics = d->getBody();
        if (physics)
            physics->setActive(mode != 0);
        if (mode != 2)
            continue;
        IconManager::Icon* icon = IconManager::Icon::of(FolderManager::Item::of(d->getItem()));
        // Anything that is not an icon, and icons when no tray slot is available, are placed back
        // in the room instead.
        if (icon && tray && tray->getFirstFillMesh()) {
            icon->setTraySlot(tray->getFirstFillMesh(), IconManager::PlaceAnywhere);
            putIntoTray = true;
        } else {
            // An object that fell through the floor or the ceiling comes back at a new height.
            d->place(!isLost(d));
        }
    }
    // A lost-only run that found nothing leaves the tray untouched; a full run refreshes its fill
    // level even with a count of 0.
    if (!tray || (lostOnly && !count))
        return count;
    tray->refreshFillLevel();
    if (putIntoTray)
        tray->flash(tray->getFirstFillMesh());
    return count;
}

// Wider than isLost: an object without a physics body can be stray through isOutsideRoom, but
// never lost.
bool Room::EntityManager::isStray(Decoration* object) const
{
    if (!object || !room || object->isGrabbed() || object->getFunctions().getTask())
        return false;
    return object->isOutsideRoom() || isLost(object);
}

bool Room::EntityManager::isLost(Decoration* object) const
{
    // Fixed objects (room lights) stand where the room puts them; grabbed and moving objects
    // are where the user and their move take them.
    const bbox3d& box = room ? room->getRoomBox() : bbox3d();
    if (!object || box.isEmpty() || !object->getBody() || object->isGrabbed() || object->getFunctions().getTask())
        return false;
    // The centre decides, not the whole box. With the room's lowest z at 0, an object from -1 to 3
    // has its centre at 1 and is not lost, while one from -3 to 1 has it at -1 and is. A centre
    // exactly on the boundary still counts as inside.
    const bbox3d& own = object->worldBox;
    const vec3d c(0.5f * (own.min.x + own.max.x), 0.5f * (own.min.y + own.max.y), 0.5f * (own.min.z + own.max.z));
    return c.x < box.min.x || c.x > box.max.x || c.y < box.min.y || c.y > box.max.y || c.z < box.min.z ||
           c.z > box.max.z;
}

// The stored mode is what recoverLostEntities tests later; the strays are treated under the new
// mode at once.
void Room::EntityManager::setPhysicsMode(int32_t mode)
{
    physicsMode = mode;
    recoverStrayEntities(mode);
}

int Room::EntityManager::recoverLostEntities()
{
    // Passes 2 whatever non-zero mode is set, because lower modes would switch the bodies on
    // without bringing the objects back.
    return physicsMode == 0 ? 0 : recover(2, true);
}
