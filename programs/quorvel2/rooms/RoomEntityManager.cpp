// The room's objects: building them from records, adding, collecting records, standby and
// room lights.
#include "rooms/RoomEntityManager.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationLight.h"
#include "decorations/FunctionManager.h"
#include "rooms/RoomHost.h"
#include "items/IconManagerIcon.h"
#include "rooms/RoomSettings.h"
#include "rooms/RoomTray.h"

#include "core/Timer.h"
#include "render/StructTexture.h"

#include <new>

// Holds a room's objects in two forms: buildFromRecords turns records into decorations in
// entities, or puts those that make none into keptRecords, and collectEntityRecords turns both
// lists back into records. Building needs a view, which getView takes from the room's window or
// else the default, so without one no object is made. An object is deleted together with its node,
// and walks that may lose a node read its successor first. Adding a decoration or changing its
// package ends in a save of the settings, when the room has them.
Room::EntityManager::EntityManager(Room* owner)
    : room(owner), defaultView(nullptr), bulk(0), physicsMode(1), defaultTraySuspended(0)
{
}

Room::EntityManager::~EntityManager()
{
    clear();
}

void Room::EntityManager::clear()
{
    entities.clear(true);
    keptRecords.clear(true);
}

// Null is a normal answer, and the building methods check for it. Once the room has a window, only
// that window's view counts: the default view does not step in when the window has none.
D3D::Device::SwapChain* Room::EntityManager::getView() const
{
    Window* window = room ? room->getWindow() : nullptr;
    return window ? RoomHost::instance->getView(window) : defaultView;
}

// Moves records out of the list as it goes, so that on return only those left for the icon manager
// remain in it. Without a view nothing can be built, and the other records all go to keptRecords.
void Room::EntityManager::buildFromRecords(SCList<BaseEntityData>& records)
{
    D3D::Device::SwapChain* view = getView();
    int corner = 0;
    SCList<BaseEntityData>::Node* next = nullptr;
    for (SCList<BaseEntityData>::Node* node = records.getHead(); node; node = next) {
        next = node->next;
        BaseEntityData* record = node->element;
        int category = DecoManager::getCategoryId(record->category);
        DecoManager::Package* package = decoManager ? decoManager->getPackage(record->name, category) : nullptr;
        if (package && DecoManager::isSystemCategoryName(package->getCategory()) &&
            package->getCategoryId() != DecoManager::categorySysPile)
            continue;
        Decoration* made = nullptr;
        if (package && view) {
            DecoManager::Package* style = record->style.isEmpty()
                                              ? nullptr
                                              : decoManager->getPackage(record->style, DecoManager::categoryNone);
            int mode = 4;
            bool withPhysics = true;
            bool movable = true;
            // Corners are handed out in list order: lights one to four get corners 0 to 3, written
            // over the record's matrix before the build reads it. A fifth light finds corner at 4
            // and keeps its stored pose, with physics and movable like other decorations.
            if (package->getCategoryId() == DecoManager::categoryRoomLight && corner < 4) {
                room->getCornerMatrix(corner++, record->matrix);
                withPhysics = false;
                movable = false;
            }
            if (record->flags & 0x2)
                mode = 2;
            made = new (std::nothrow) Decoration(view, room, package, style, record, mode, withPhysics, movable, nullptr);
            // The constructor reports a failed build by marking the object. Such an object, a
            // failed allocation and a failed append all end with made null, which sends the record
            // to the kept ones.
            if (made && made->isMarkedForRemoval()) {
                delete made;
                made = nullptr;
            }
            if (made && !entities.append(made)) {
                delete made;
                made = nullptr;
            }
        }
        // Done only after the build, which reads the record. remove(false) drops the node but
        // leaves the record alive, so it belongs to this loop until it is deleted or keptRecords
        // takes it.
        BaseEntityData* taken = node->remove(false);
        if (made)
            delete taken;
        else if (!keptRecords.append(taken))
            delete taken;
    }
}

SCList<BaseEntity>::Node* Room::EntityManager::addDecoration(DecoManager::Package* package, bool withPhysics,
                                                             bool movable, FolderManager::Item* item,
                                                             int placementMode)
{
    if (package && FunctionManager::placeThroughDialog) {
        // A listed package holds only its header until a decoration is built from it: its
        // function definitions, which decide on the dialog, come with the whole file.
        StructTexture defaultTexture;
        // The tests run from left to right: the file is loaded only for a version up to 11 and
        // with a view, and the dialog is asked only when the loaded package is not damaged. In the
        // other cases the call falls through to appendDecoration, which does its own checks.
        if (package->getVersion() <= 11 && getView() && !package->load(getView(), &defaultTexture, 0)->isDamaged() &&
            FunctionManager::placeThroughDialog(*package, room))
            return nullptr;
    }
    SCList<BaseEntity>::Node* node = appendDecoration(package, withPhysics, movable, item, placementMode);
    if (node && FunctionManager::onPlaced)
        FunctionManager::onPlaced(*static_cast<Decoration*>(node->element), room->getWindow());
    return node;
}

// Each failure returns null before the save, and a decoration that did not get into the list is
// deleted. The save comes last, when the list already holds the new object. Version 11 is the
// newest accepted.
SCList<BaseEntity>::Node* Room::EntityManager::appendDecoration(DecoManager::Package* package, bool withPhysics,
                                                                bool movable, FolderManager::Item* item,
                                                                int placementMode)
{
    D3D::Device::SwapChain* view = getView();
    if (!package || !view || package->getVersion() > 11)
        return nullptr;
    Decoration* made = new (std::nothrow)
        Decoration(view, room, package, nullptr, nullptr, placementMode, withPhysics, movable, item);
    if (!made)
        return nullptr;
    if (made->isMarkedForRemoval()) {
        delete made;
        return nullptr;
    }
    SCList<BaseEntity>::Node* node = entities.append(made);
    if (!node) {
        delete made;
        return nullptr;
    }
    if (room->getSettings())
        room->getSettings()->save(true);
    return node;
}

// Transient objects and those with a Basketball or DazeZoda function are left out. With five
// objects, one of them transient, and two kept records, the result is 4 + 2 = 6. A record that
// cannot be allocated or appended is skipped and not counted.
int32_t Room::EntityManager::collectEntityRecords(SCList<BaseEntityData>& records)
{
    records.clear(true);
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next) {
        BaseEntity* object = node->element;
        Decoration* decoration = static_cast<Decoration*>(object);
        if (object->isTransient() ||
            decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::Basketball)) ||
            decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::DazeZoda)))
            continue;
        BaseEntityData* record = new (std::nothrow) BaseEntityData();
        if (!record)
            continue;
        object->writeData(*record);
        if (!records.append(record))
            delete record;
    }
    for (SCList<BaseEntityData>::Node* node = keptRecords.getHead(); node; node = node->next) {
        // A copy, because the caller's list deletes its records when cleared, while the kept ones
        // are needed again for the next save.
        BaseEntityData* copy = new (std::nothrow) BaseEntityData(*node->element);
        if (copy && !records.append(copy))
            delete copy;
    }
    return *records.getCountRef();
}

namespace {

// Null for an object without a tray, which the callers test. The cast is unchecked, so the object
// must be a Decoration.
RoomTray* trayOf(BaseEntity* object)
{
    return RoomTray::of(static_cast<Decoration*>(object));
}

} // namespace

void Room::EntityManager::delEmptyPiles()
{
    SCList<BaseEntity>::Node* next = nullptr;
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = next) {
        // Read before remove(), which may take the node out of the list.
        next = node->next;
        DecoManager::Package* package = static_cast<Decoration*>(node->element)->getDecoPackage();
        RoomTray* tray = trayOf(node->element);
        if (!package || package->getCategoryId() != DecoManager::categorySysPile || !tray)
            continue;
        if (tray->countIcons(tray->getFirstFillMesh()) <= 0)
            static_cast<Decoration*>(node->element)->remove();
    }
}

Decoration* Room::EntityManager::findTray(const String& identifier)
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next) {
        RoomTray* tray = trayOf(node->element);
        if (tray && stringsEqual(tray->getIdentifier(), identifier))
            return static_cast<Decoration*>(node->element);
    }
    return nullptr;
}

Decoration* Room::EntityManager::findPutHereTray(bool force)
{
    if (!force && (bulk || defaultTraySuspended))
        return nullptr;
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next) {
        RoomTray* tray = trayOf(node->element);
        if (tray && tray->getDefaultMesh())
            return static_cast<Decoration*>(node->element);
    }
    return nullptr;
}

bool Room::EntityManager::onIdle(bool cursorMoved)
{
    bool keepsTime = false;
    // The object's onIdle stands left of the || on purpose: with keepsTime first, the objects
    // after the first true answer would no longer be called.
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        keepsTime = static_cast<Decoration*>(node->element)->onIdle(cursorMoved) || keepsTime;
    return keepsTime;
}

void Room::EntityManager::onHidden()
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        static_cast<Decoration*>(node->element)->onHidden();
}

// Stops at the first object that is not at rest; an empty room gives 1.
int32_t Room::EntityManager::noneMoving() const
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        if (!static_cast<Decoration*>(node->element)->isAtRest())
            return 0;
    return 1;
}

int32_t Room::EntityManager::allAllowSleep() const
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        if (!static_cast<Decoration*>(node->element)->canIdle())
            return 0;
    return 1;
}

void Room::EntityManager::unselectAll()
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        node->element->setSelected(false);
}

void Room::EntityManager::releaseAll()
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next) {
        node->element->setDragStart(false);
        node->element->releaseGrab();
    }
}

// Compares addresses, so a null package would match a decoration that has none.
BaseEntity* Room::EntityManager::findByPackage(const DecoManager::Package* package)
{
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = node->next)
        if (static_cast<Decoration*>(node->element)->getDecoPackage() == package)
            return node->element;
    return nullptr;
}

// A node of another list is ignored, but it must still be alive, as its list field is read. The
// object goes with the node, so a caller walking the list has to fetch the next node beforehand.
void Room::EntityManager::removeNode(SCList<BaseEntity>::Node* node)
{
    if (node && node->list == &entities)
        node->remove(true);
}

void Room::EntityManager::frameUpdate()
{
    SCList<BaseEntity>::Node* next = nullptr;
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = next) {
        // An object's step may end in its removal, so the successor is read first.
        next = node->next;
        node->element->frameUpdate();
    }
    // True when the low four bits of the counter are all set, at 15, 31, 47 and so on, and after
    // the objects have made their steps for this frame.
    if ((Timer::frameCounter.load() & 15) == 15)
        recoverLostEntities();
}

void Room::EntityManager::placeRoomLights()
{
    int corner = 0;
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node && corner < 4; node = node->next) {
        Decoration* decoration = static_cast<Decoration*>(node->element);
        DecoManager::Package* package = decoration->getDecoPackage();
        if (!package || package->getCategoryId() != DecoManager::categoryRoomLight)
            continue;
        // The matrix is written straight into the decoration, so update and updateLights have to
        // follow for the rest of it to take up the new corner. Lights after the fourth are not
        // touched.
        room->getCornerMatrix(corner++, decoration->worldMatrix);
        decoration->update();
        decoration->updateLights();
    }
}

// The settings' item-package slot of a system category (10, 9, 13, 11, 12, then 14 to 19);
// -1 for any other category.
static int itemPackageIndex(int category)
{
    // The position in this array is the slot number, so the order must stay that of the settings:
    // category 13 gives slot 2, category 14 slot 5.
    static const int order[] = {10, 9, 13, 11, 12, 14, 15, 16, 17, 18, 19};
    for (int i = 0; i < int(sizeof(order) / sizeof(order[0])); ++i)
        if (order[i] == category)
            return i;
    return -1;
}

// The index counts in the candidate list put together here, so whoever offers the choice must list
// the packages in the same order.
void Room::EntityManager::changeDecoPackage(Decoration* decoration, int index)
{
    D3D::Device::SwapChain* view = getView();
    if (!decoration || !decoManager || !view || !decoration->getDecoPackage())
        return;
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    const int kind = item ? item->getKind() : 0;
    int category = decoration->getDecoPackage()->getCategoryId();
    DynArray<DecoManager::Package*> candidates(8);
    int count = 0;
    // An icon's body: the packages of its kind's category, then the file packages.
    if (item) {
        category = DecoManager::getCategoryForShellKind(kind);
        decoManager->getPackagesOfCategory(candidates, count, category);
        // The second call adds to the same list and count. With three packages of the kind's
        // category and four file packages, index 5 picks the third file package.
        if (category == 10 || category == 12 || (category >= 14 && category <= 19))
            decoManager->getPackagesOfCategory(candidates, count, DecoManager::categorySysFile);
    }
    // A decoration without an item arrives here with count 0 and gets the packages of its own
    // category.
    if (count == 0)
        decoManager->getPackagesOfCategory(candidates, count, category);
    if (count > Decoration::maxMenuPackages)
        count = Decoration::maxMenuPackages;
    if (count < 2 || index < 0 || index >= count)
        return;
    DecoManager::Package* chosen = *candidates.at(index);
    const int slot = itemPackageIndex(category);
    // For an icon, category is by now that of its item's kind, so the choice is stored in that
    // kind's slot. The name is set before the icon manager loads its style packages again.
    if (slot >= 0 && room->getSettings()) {
        room->getSettings()->itemPackages[slot] = chosen->getName();
        if (IconManager* icons = room->getIconManager())
            icons->loadStylePackages();
    }
    SCList<BaseEntity>::Node* next = nullptr;
    for (SCList<BaseEntity>::Node* node = entities.getHead(); node; node = next) {
        next = node->next;
        Decoration* old = static_cast<Decoration*>(node->element);
        DecoManager::Package* package = old->getDecoPackage();
        FolderManager::Item* oldItem = FolderManager::Item::of(old->getItem());
        // For an icon, the objects whose item has the same kind; for a pile, only the decoration
        // itself; otherwise the objects of the category that belong to no item.
        bool matches = item                                           ? oldItem && oldItem->getKind() == kind
                       : category == DecoManager::categorySysPile     ? old == decoration
                                                                      : package && package->getCategoryId() == category && !oldItem;
        if (!matches || package == chosen)
            continue;
        BaseEntityData record;
        old->writeData(record);
        // Name and category are both replaced, since the chosen package may be a file package and
        // so of another category than the old one.
        record.name = chosen->getName();
        record.category = chosen->getCategory();
        const bool withPhysics = old->hasPhysics();
        const bool movable = old->isMovable();
        // What the new decoration needs has been read by now, because node->remove(true) deletes
        // the old one; onRemove must run while it still exists.
        old->getFunctions().onRemove();
        node->remove(true);
        Decoration* made =
            new (std::nothrow) Decoration(view, room, chosen, nullptr, &record, 4, withPhysics, movable, oldItem);
        // Put in front of the list, where this forward walk does not meet it again. When the build
        // fails, madeNode is null and the icon is given null.
        SCList<BaseEntity>::Node* madeNode = made && !made->isMarkedForRemoval() ? entities.prepend(made) : nullptr;
        if (!madeNode)
            delete made;
        if (IconManager::Icon* icon = IconManager::Icon::of(oldItem))
            icon->replaceDecorationNode(madeNode);
    }
    // One save for the whole change, after the last object has been exchanged.
    if (room->getSettings())
        room->getSettings()->save(true);
}
