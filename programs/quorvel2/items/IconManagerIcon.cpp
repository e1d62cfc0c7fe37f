// A desktop icon: its style package, its placement and its body.
#include "items/IconManagerIcon.h"

#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "items/FolderRoom.h"
#include "items/IconFunctions.h"
#include "items/Raster.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "base/GlobalSettings.h"

#include <new>

#include <wchar.h>

namespace {

// Bodies added to the window's budget when the icons have spent it.
const int bodyBudgetStep = 128;

} // namespace

// A tray binding goes before a body: an icon that finds its old slot gets no body, since the tray
// shows it. Without one it is placed in mode 5 with arriving true, which lets place choose a floor
// cell or put the icon off until later in the load.
IconManager::Icon::Icon(IconManager* owner, const ItemIDList& child)
    : Item(owner, child), traySlot(nullptr), pile(nullptr), decorationNode(nullptr)
{
    rejoinTray();
    if (!traySlot)
        place(PlaceAnywhere, true);
}

IconManager::Icon::~Icon()
{
    releaseDeco();
}

// The body is reached through the list node, so there is one pointer to keep right. The result is
// null while the icon sits in a tray slot, waits as a deferred arrival or has no package, and
// callers have to test for it.
Decoration* IconManager::Icon::getDecoration() const
{
    return decorationNode ? static_cast<Decoration*>(decorationNode->element) : nullptr;
}

bool IconManager::Icon::getTooltipAnchor(vec3d& position)
{
    Decoration* body = getDecoration();
    if (!body)
        return false;
    const bbox3d& box = body->worldBox;
    position = vec3d(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
    return true;
}

DecoManager::Package* IconManager::Icon::getStylePackage(int32_t& mode) const
{
    return getIconManager()->getStylePackage(kind, mode);
}

// The tests run by rank. A stored record wins over everything, even mode 1. Then a mode other than
// 5 is kept. Mode 5 in a room that is not new becomes 0 if a floor cell can take the icon,
// otherwise it stays 5. In a new room it becomes 0, 6 or 7.
int32_t IconManager::Icon::placementMode(const wchar_t* parsingName, bool hasRecord, bool roomIsNew, bool toFloorCell,
                                         int32_t mode)
{
    if (hasRecord)
        return PlaceFromRecord;
    if (mode != PlaceAnywhere)
        return mode;
    if (!roomIsNew)
        return toFloorCell ? PlaceFirstFreeCell : mode;
    mode = PlaceFirstFreeCell;
    // wcsstr finds the text anywhere in the parsing name, so a full path matches too, but only in
    // this exact case.
    if (wcsstr(parsingName, L"Facebook.lnk"))
        mode = PlaceFirstWallShortcut;
    if (wcsstr(parsingName, L"Twitter.lnk"))
        mode = PlaceSecondWallShortcut;
    return mode;
}

// The static cast is valid only while a room folder's model holds nothing but Icon items, since
// isRoomFolder stands in for a type test.
IconManager::Icon* IconManager::Icon::of(FolderManager::Item* item)
{
    return item && item->getManager()->isRoomFolder() ? static_cast<Icon*>(item) : nullptr;
}

void IconManager::Icon::rightPressOnBody(Window* window, bool held)
{
    FolderManager::Item::rightPressOnBody(window, held);
    if (held && window && of(this))
        showContextMenu(*window);
}

// An icon outside a pile opens its item. One inside a pile opens the pile's contents instead, and
// when that pile has no accumulation instance nothing opens at all.
void IconManager::Icon::openFromBody()
{
    FuncInstInterface* contents = nullptr;
    if (of(this) && getPile())
        contents = getPile()->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Accumulation));
    if (!of(this) || !getPile())
        open();
    else if (contents)
        contents->openContents();
}

// Compares the item's parsing name with each binding and looks for the bound tray and slot among
// the room's objects. A binding that finds its slot is used up. One whose tray or slot is not
// there stays in the list, so it is not lost.
void IconManager::Icon::rejoinTray()
{
    IconManager* owner = getIconManager();
    FolderRoom* room = owner->getRoom();
    SCList<BaseEntity>* objects = room ? room->getObjects() : nullptr;
    if (!objects)
        return;
    wchar_t path[ItemIDList::nameSize];
    String name(getParsingName(path));
    SCList<TrayBinding>::Node* next = nullptr;
    for (SCList<TrayBinding>::Node* node = owner->getTrayBindings().getHead(); node; node = next) {
        // Read before the node can be removed below, because the loop could not step on from a
        // removed node.
        next = node->next;
        TrayBinding* binding = node->element;
        if (!stringsEqual(binding->name, name))
            continue;
        for (SCList<BaseEntity>::Node* e = objects->getHead(); e; e = e->next) {
            Decoration* tray = static_cast<Decoration*>(e->element);
            IconTray* instance = IconTray::of(tray);
            EntityManager::SubEntity* slot = instance && stringsEqual(instance->getIdentifier(), binding->trayId)
                                                 ? instance->findMesh(binding->slotName)
                                                 : nullptr;
            if (slot) {
                traySlot = slot;
                node->remove(true);
                break;
            }
        }
    }
}

// The slot is stored first in both cases. With a slot the body goes. With null the icon already
// counts as outside any tray when place builds its new body.
void IconManager::Icon::setTraySlot(EntityManager::SubEntity* slot, int32_t mode)
{
    traySlot = slot;
    if (slot) {
        releaseDeco();
        return;
    }
    FolderRoom* room = getIconManager()->getRoom();
    // Mode 3 takes its position from the raster, so without a room or raster it falls back to 5.
    if (mode == PlaceFromTray && (!room || !room->getRaster()))
        mode = PlaceAnywhere;
    place(mode);
}

// The absolute identifier is built once before the loop, as the list may hold either form. An
// empty list gives false.
bool IconManager::Icon::isAmong(const ItemIDList* ids, int count) const
{
    ItemIDList absolute;
    getFullId(absolute);
    for (int i = 0; i < count; ++i)
        if (ItemIDList::isEqual(ids[i], absolute) || ItemIDList::isEqual(ids[i], getId()))
            return true;
    return false;
}

void IconManager::Icon::onRenamed()
{
    IconCaption* caption = IconCaption::of(getDecoration());
    wchar_t name[ItemIDList::nameSize];
    if (caption)
        caption->setText(getDisplayName(name));
}

void IconManager::Icon::onSelectedChanged()
{
    if (IconCaption* caption = IconCaption::of(getDecoration()))
        caption->setSelected(isSelected());
    refreshDecoration();
}

void IconManager::Icon::applyLabelSize(int32_t size)
{
    if (IconCaption* caption = IconCaption::of(getDecoration()))
        caption->setLabelSize(size);
}

void IconManager::setLabelWidth(int32_t width)
{
    for (int i = 0; i < getItemCount(); ++i)
        static_cast<Icon*>(getItems()[i])->applyLabelSize(width);
}

void IconManager::applyLabelSize()
{
    // 95 pixels stand in while no global settings exist.
    setLabelWidth(globalSettings ? globalSettings->filenameTextWidth : 95);
}

void IconManager::Icon::onIconLoaded()
{
    Item::onIconLoaded();
    refreshDecoration();
}

void IconManager::Icon::applyThumbnail()
{
    Item::applyThumbnail();
    refreshDecoration();
}

// Does nothing when the icon already has a body, so it may be called repeatedly. It can also end
// without one: for lack of a room, package or view, because a tray took the icon, because the
// arrival was deferred, or because the body could not be built.
void IconManager::Icon::place(int32_t mode, bool arriving)
{
    if (decorationNode)
        return;
    IconManager* owner = getIconManager();
    FolderRoom* room = owner->getRoom();
    if (!room)
        return;
    SCList<BaseEntityData>::Node* record = owner->findRecord(*this);
    // This call can change mode. The recycle bin comes out with 1, so it skips the tray and floor
    // cell steps below, which ask for mode 5.
    DecoManager::Package* package = getStylePackage(mode);
    if (!package)
        return;
    // An item without a stored place goes into the tray that takes new items, unless it
    // was dropped at the cursor.
    FolderWindow* window = owner->getWindow();
    const bool atCursor = window && window->isPlacingAtCursor();
    if (!record && mode == PlaceAnywhere && !atCursor) {
        Decoration* tray = room->findPutHereTray(false);
        // The wider search with true is made only in a new room whose floor has no free cell left.
        if (!tray && room->getIsNew() && room->getRaster() && room->getRaster()->freeCellCount(4) == 0)
            tray = room->findPutHereTray(true);
        IconTray* instance = IconTray::of(tray);
        if (instance && instance->getDefaultMesh()) {
            traySlot = instance->getDefaultMesh();
            instance->refreshFillLevel();
            instance->flash(traySlot);
            return;
        }
    }
    // The view of the room's window (a room without one builds into the entity manager's default view).
    D3D::Device::SwapChain* view = room->getObjectView();
    if (!view)
        return;
    // The window's body budget is a starting size: every item gets its body.
    EntityManager::PhysicsManager* physics = view->entities ? view->entities->physics : nullptr;
    // Both numbers grow by the same step, so the count of bodies in use is unchanged: 0 left of
    // 256 becomes 128 left of 384.
    if (physics && physics->rigidBodiesLeft <= 0) {
        physics->rigidBodiesLeft += bodyBudgetStep;
        physics->rigidCapacity += bodyBudgetStep;
    }
    // An item that arrives without a stored place (a file added while the program runs, or
    // since the last start) lies down on the floor's cells as the icons of a new room do,
    // rather than falling from the ceiling onto the others. The floor's states are read
    // again first: icons may have been moved since the cells were laid out.
    Raster* raster = room->getRaster();
    const Raster::Surface* floor = raster ? &raster->getSurface(4) : nullptr;
    const bool toFloorCell =
        arriving && !record && mode == PlaceAnywhere && !atCursor && floor && floor->countU * floor->countV > 0;
    // deferArrival must stay last in this condition because it appends the icon to the waiting
    // list. In the second pass it returns false, and the icon goes on to its cell.
    if (toFloorCell && owner->isLoading() && !room->getIsNew() && owner->deferArrival(this))
        return;
    if (toFloorCell && !owner->isLoading())
        raster->update(false, false, 4);
    wchar_t path[ItemIDList::nameSize];
    mode = placementMode(getParsingName(path), record != nullptr, room->getIsNew() != 0, toFloorCell, mode);
    Decoration* body = new (std::nothrow)
        Decoration(view, room->asRoom(), package, nullptr, record ? record->element : nullptr, mode, true, true, this);
    // A damaged package builds nothing: the style packages are looked up again, which passes
    // it over for another of its category, and that one is tried once.
    if (body && body->isMarkedForRemoval() && package->isDamaged()) {
        delete body;
        body = nullptr;
        owner->loadStylePackages();
        // A copy, because the lookup may write to it, while the new body has to use the mode
        // already settled above.
        int32_t standInMode = mode;
        DecoManager::Package* standIn = getStylePackage(standInMode);
        // Getting the same package again would only repeat the failure, so it is not tried twice.
        if (standIn && standIn != package)
            body = new (std::nothrow) Decoration(view, room->asRoom(), standIn, nullptr, record ? record->element : nullptr,
                                                 mode, true, true, this);
    }
    if (!body)
        return;
    // Without a rigid body the decoration counts as not made: the icon stays without a body.
    if (body->isMarkedForRemoval() || !body->getBody() || !body->getBody()->hasBody()) {
        delete body;
        return;
    }
    decorationNode = room->getObjects()->append(body);
    if (!decorationNode) {
        delete body;
        return;
    }
    // The record is used up only now that the body is in the room's list. After any earlier return
    // it is still there, and the stored place is kept.
    if (record)
        record->remove(true);
    // Only a stored place or a floor cell counts as rest. With a record toFloorCell is false, so
    // the icon is not reported as placed by the cells.
    if (mode == PlaceFromRecord || mode == PlaceFirstFreeCell)
        owner->placedAtRest(this, toFloorCell);
    if (mode == PlaceFirstWallShortcut || mode == PlaceSecondWallShortcut)
        body->pin(nullptr);
}

// The node is cleared before the body is removed, so code that asks the icon during the removal
// finds no body, and a nested call returns at once.
void IconManager::Icon::releaseDeco()
{
    if (!decorationNode)
        return;
    SCList<BaseEntity>::Node* node = decorationNode;
    decorationNode = nullptr;
    Decoration* body = static_cast<Decoration*>(node->element);
    body->releaseGrab();
    body->remove();
}

// The package lookup doubles as the test whether the kind is shown at all and sets the mode for
// place. An icon that keeps its body is left where it is, since place returns early.
void IconManager::Icon::checkPlacement()
{
    int32_t mode = PlaceAnywhere;
    if (!getStylePackage(mode))
        releaseDeco();
    else if (!traySlot)
        place(mode);
}

// An icon without a body ignores the new node, so a rebuild cannot give a body to an icon that
// released its own.
void IconManager::Icon::replaceDecorationNode(SCList<BaseEntity>::Node* node)
{
    if (decorationNode)
        decorationNode = node;
}

void IconManager::Icon::refreshDecoration()
{
    if (Decoration* body = getDecoration())
        body->updateShaders();
}

void IconManager::Icon::unhover(const BaseEntity* underCursor)
{
    Decoration* body = getDecoration();
    if (body && static_cast<const BaseEntity*>(body) != underCursor && isHovered())
        setHovered(nullptr, true, false);
}

void IconManager::Icon::stop()
{
    Decoration* body = getDecoration();
    if (body && body->getBody())
        body->getBody()->stop();
}
