// The room's icon manager: style packages, records, per-frame image updates and arrow keys.
#include "items/IconManager.h"

#include "items/IconManagerIcon.h"

#include "decorations/DecoListeners.h"
#include "decorations/Decoration.h"
#include "items/FolderRoom.h"
#include "decorations/Grab.h"
#include "items/IconFunctions.h"
#include "items/ItemHost.h"
#include "items/Raster.h"
#include "items/VirtualSpace.h"
#include "items/VirtualSpaceManager.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

#include "core/DebugLog.h"
#include "core/StartupSteps.h"

#include <mmsystem.h>

#include <math.h>
#include <new>

namespace {

// The decoration category of each style package, in package order.
const int packageCategories[IconManager::StylePackageCount] = {10, 9, 13, 11, 12, 14, 15, 16, 17, 18, 19};

// Per-frame budget of the items' image updates.
const DWORD imageBudgetMs = 7;

// Shared by the icon managers of all rooms; while it is zero, updateIfChanged watches for the
// moment when all pictures of a room are settled.
int picturesLogged = 0;

// The arrow keys' direction test: |d.x| beyond this is left or right.
const float diagonal = 0.7071067f;

void playDefaultSound()
{
    // SND_ASYNC returns at once, so a key press does not wait for the sound; with SND_NODEFAULT a
    // missing sound stays silent.
    PlaySoundW(L"Default", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
}

} // namespace

void (*IconManager::beep)() = playDefaultSound;

IconManager::IconManager(FolderRoom* owner)
    : FolderManager(owner), pendingRecords(nullptr), loading(false), updateCursor(0), grabScene(owner)
{
    for (int i = 0; i < StylePackageCount; ++i)
        packages[i] = nullptr;
    // One hook serves all managers, so it is set when still empty; moveGroupIntoFolder finds the
    // right manager from the group's members.
    if (!DecoManager::Functions::Task::Group::moveItems)
        DecoManager::Functions::Task::Group::moveItems = moveGroupIntoFolder;
}

IconManager::~IconManager()
{
    trayBindings.clear(true);
    missingRecords.clear(true);
    // The items go here and not later in the base class, while this class's own fields still
    // exist.
    clear();
}

// Maps an item kind to its index in packages. The three kinds at the top have no package and give
// -1; a kind that no case names, such as 2, falls to FilePackage.
int IconManager::packageIndexOfKind(int kind)
{
    switch (kind) {
    case 0:
    case 128:
    case 0x100000: return -1;
    case 1: return FolderPackage;
    case 4: return MyComputerPackage;
    case 8: return RecycleBinPackage;
    case 16: return MyDocumentsPackage;
    case 32: return NetworkNeighborhoodPackage;
    case 64: return UserFilesPackage;
    case 256: return ControlPanelPackage;
    case 512: return NetworkPackage;
    case 1024: return InternetExplorerPackage;
    default: return FilePackage;
    }
}

void IconManager::loadStylePackages()
{
    const String* names = room ? room->getItemPackageNames() : nullptr;
    // Cleared before the early return, so a room without settings does not keep the packages of an
    // earlier load.
    for (int i = 0; i < StylePackageCount; ++i)
        packages[i] = nullptr;
    if (!decoManager || !names)
        return;
    // Twice: a name of another category's default package is found once a later category
    // has written that package.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < StylePackageCount; ++i)
            if (!packages[i])
                packages[i] = decoManager->getPackage(names[i], packageCategories[i]);
}

// Null means no package: the kind has none, the room hides it, or loading found none. mode is an
// in-out value that keeps what the caller put in, except for kind 8.
DecoManager::Package* IconManager::getStylePackage(int kind, int32_t& mode) const
{
    int index = packageIndexOfKind(kind);
    if (index < 0)
        return nullptr;
    // Tested before mode is written, so a hidden system icon leaves the caller's placement as it
    // was.
    if ((kind & KindSystemMask) && room && room->hidesSystemIcon(kind))
        return nullptr;
    if (kind == 8)
        mode = PlaceInCorner;
    return packages[index];
}

namespace {

// The record of the item in list: by file name first, then a record of before by display name.
SCList<BaseEntityData>::Node* findIn(SCList<BaseEntityData>* list, const FolderManager::Item& item)
{
    if (!list)
        return nullptr;
    wchar_t buffer[ItemIDList::nameSize];
    const String displayName(item.getDisplayName(buffer));
    // Two full passes let a file name match anywhere in the list win over a display name match
    // further up. A record that has a file name is not matched by display name at all.
    for (SCList<BaseEntityData>::Node* n = list->getHead(); n; n = n->next)
        if (!n->element->itemName2.isEmpty() &&
            stringsEqual(BaseEntityData::fromStoredName(n->element->itemName2), item.getInFolderName()))
            return n;
    for (SCList<BaseEntityData>::Node* n = list->getHead(); n; n = n->next)
        if (n->element->itemName2.isEmpty() && stringsEqual(n->element->itemName, displayName))
            return n;
    return nullptr;
}

} // namespace

SCList<BaseEntityData>::Node* IconManager::findRecord(const FolderManager::Item& item)
{
    // pendingRecords is set during load and reload; at other times it is null and the search goes
    // straight to the missing items. The node stays linked in its list.
    SCList<BaseEntityData>::Node* found = findIn(pendingRecords, item);
    return found ? found : findIn(&missingRecords, item);
}

int32_t IconManager::today()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    // A FILETIME counts 100-nanosecond ticks from 1601 in UTC, and a day has 864,000,000,000 of
    // them, so 1,728,000,000,000 ticks give day 2. Present days are well above 0, which lets
    // keepMissingRecords read 0 or less as "no day yet".
    return int32_t(ticks / (10000000ull * 86400ull));
}

bool IconManager::isItemRecord(const BaseEntityData& record)
{
    return DecoManager::isSystemCategoryName(record.category) &&
           DecoManager::getCategoryId(record.category) != DecoManager::categorySysPile;
}

// Takes the item records that are left in records over into missingRecords; records of other
// objects stay behind. Callers run it after the items are placed, when what remains belongs to
// items that are gone.
void IconManager::keepMissingRecords(SCList<BaseEntityData>& records)
{
    const int32_t day = today();
    SCList<BaseEntityData>::Node* next = nullptr;
    for (SCList<BaseEntityData>::Node* n = records.getHead(); n; n = next) {
        next = n->next;
        if (!isItemRecord(*n->element))
            continue;
        // Unlinked without being deleted: the record now belongs to this function until append
        // takes it, and is deleted if append fails.
        BaseEntityData* record = n->remove(false);
        // An existing day is kept, so the age counts from when the item was first missed and does
        // not start again with each load.
        if (record->value2 <= 0)
            record->value2 = day;
        if (!missingRecords.append(record))
            delete record;
    }
    // A clock set back keeps a record no longer than it would have been kept.
    for (SCList<BaseEntityData>::Node* n = missingRecords.getHead(); n; n = next) {
        next = n->next;
        // A record of day 1000 has age 10 on day 1010, and age -10 if the clock is set back to day
        // 990; both signs are held against missingDays.
        const int32_t age = day - n->element->value2;
        if (age >= missingDays || age < -missingDays)
            n->remove(true);
    }
    // New records are appended at the tail, so the ones dropped from the head are those that have
    // been in the list longest.
    while (*missingRecords.getCountRef() > missingLimit)
        missingRecords.getHead()->remove(true);
}

void IconManager::appendMissingRecords(SCList<BaseEntityData>& records) const
{
    for (SCList<BaseEntityData>::Node* n = missingRecords.getHead(); n; n = n->next) {
        // Copies are handed out because missingRecords keeps its own; a copy that cannot be
        // appended is deleted here, and one that cannot be allocated is skipped.
        BaseEntityData* copy = new (std::nothrow) BaseEntityData(*n->element);
        if (copy && !records.append(copy))
            delete copy;
    }
}

// Binds the manager to the room's folder and places its icons from records, which may be null.
// Item records still in the list at the end are moved to missingRecords; the others stay with the
// caller. Tray bindings must have been read before this call, because it drops them once the icons
// are placed.
void IconManager::load(SCList<BaseEntityData>* records)
{
    const String* folderPath = room ? room->getFolderPath() : nullptr;
    loadStylePackages();
    // The icons of a folder bound before go with their bodies; the records hold the missing
    // items' records again.
    deleteItems();
    missingRecords.clear(true);
    // Set before enumerate, so that findRecord can already answer for the icons created there;
    // loading makes placedAtRest collect the icons until settleStart.
    pendingRecords = records;
    loading = true;
    ItemIDList folder = folderPath ? ItemIDList::fromPath(*folderPath) : ItemIDList();
    setFolder(folder);
    enumerate();
    StartupSteps::step(L"icons read");
    placeDeferred();
    StartupSteps::step(L"icons placed");
    sortItems();
    refreshClipboardState();
    pendingRecords = nullptr;
    trayBindings.clear(true);
    if (records)
        keepMissingRecords(*records);
    assignPiles();
    loading = false;
    settleStart();
}

void IconManager::placeDeferred()
{
    // Swapped out first, so an icon deferred again while being placed goes into the emptied member
    // and does not disturb the loop below.
    std::vector<Icon*> icons;
    icons.swap(deferredArrivals);
    if (icons.empty())
        return;
    // The cells under the icons placed from their records are taken.
    if (room && room->getRaster())
        room->getRaster()->update(false, false, 4);
    placingDeferred = true;
    for (Icon* icon : icons)
        icon->place(PlaceAnywhere, true);
    placingDeferred = false;
}

void IconManager::placedAtRest(Icon* icon, bool byFloorCells)
{
    if (!icon)
        return;
    // During a load the icon is noted whatever byFloorCells says, and settleStart puts it to sleep
    // once all icons are there. Later on, an icon placed without floor cells stays awake.
    if (loading) {
        restingAtStart.push_back(icon);
        return;
    }
    Decoration* body = byFloorCells ? icon->getDecoration() : nullptr;
    if (body && body->getBody())
        body->getBody()->sleep();
}

void IconManager::settleStart()
{
    // Icons placed at start lie still where they were put: nothing is simulated until something
    // wakes them (a throw, a grab, a new icon falling onto them).
    bool any = false;
    for (Icon* icon : restingAtStart)
        if (Decoration* body = icon->getDecoration())
            if (EntityManager::Physics* physics = body->getBody()) {
                physics->sleep();
                any = true;
            }
    restingAtStart.clear();
    // The room's own body, new and awake, would wake every icon touching it.
    if (any && room)
        room->sleepWalls();
}

void IconManager::deleteItems()
{
    FolderManager::deleteItems();
    // The freed places are free again, except while the program ends.
    if (room && room->getRaster() && !ItemHost::instance->isQuitRequested())
        room->getRaster()->rebuild();
}

void IconManager::updatePlacement()
{
    for (int i = 0; i < getItemCount(); ++i)
        static_cast<Icon*>(getItems()[i])->checkPlacement();
    if (FolderWindow* window = getWindow())
        window->wake();
}

// Re-reads the folder and gives the icons back their places. The records and tray bindings must be
// collected first, while the present icons still exist. Unlike load, it keeps missingRecords,
// because records holds just the objects now in the room.
void IconManager::reload()
{
    SCList<BaseEntityData> records;
    if (room)
        room->collectObjectRecords(records);
    // Points at a local list, so it has to be null again before this function returns.
    pendingRecords = &records;
    collectTrayBindings();
    // The icons lie where they lay, asleep, as at start.
    loading = true;
    FolderManager::reload();
    placeDeferred();
    loading = false;
    settleStart();
    refreshClipboardState();
    pendingRecords = nullptr;
    trayBindings.clear(true);
    // The records of items gone since are kept.
    keepMissingRecords(records);
}

FolderManager::Item* IconManager::createItem(const ItemIDList& child)
{
    // Window input: an item dropped on the window is placed under the cursor.
    FolderWindow* window = getWindow();
    if (window && window->takeDroppedItem(child))
        window->setPlacingAtCursor();
    return new (std::nothrow) Icon(this, child);
}

void IconManager::onFolderDeleted()
{
    if (room)
        ItemHost::instance->deleteRoomOfFolder(room);
}

int IconManager::updateIfChanged()
{
    grabScene.frameUpdate();
    const BaseEntity* underCursor = grab ? grab->getHovered() : nullptr;
    // Remembered from the last frame, because dragOntoSpace clears the drop target and needs the
    // old one to tell entering a space from staying over it.
    FolderManager* previousTarget = getDropTarget();
    FolderManager::updateIfChanged();
    assignPiles();
    if (updateCursor >= itemCount)
        updateCursor = 0;
    DWORD start = timeGetTime();
    // The images are updated in turns: when the budget runs out, the next frame goes on at
    // updateCursor. The time is checked before each item, so a slow one can overrun the 7 ms. The
    // unsigned difference stays right when timeGetTime wraps to 0.
    while (updateCursor < itemCount && timeGetTime() - start < imageBudgetMs) {
        items.getData()[updateCursor]->updateImages();
        ++updateCursor;
    }
    // The cheap tests come first, so the walk over all icons is made just when a pass is complete
    // and the log still waits for this step.
    if (!picturesLogged && DebugLog::isOpen() && updateCursor >= itemCount && allIconsSettled())
        StartupSteps::stepOnce(picturesLogged, L"icon pictures");
    for (int i = 0; i < itemCount; ++i)
        static_cast<Icon*>(items.getData()[i])->unhover(underCursor);
    dragOntoSpace(previousTarget);
    return 1;
}

bool IconManager::allIconsSettled() const
{
    for (int i = 0; i < itemCount; ++i)
        if (!items.getData()[i]->isIconSettled())
            return false;
    return true;
}

void IconManager::dragOntoSpace(FolderManager* previousTarget)
{
    // The target is found anew each frame, so it is gone as soon as the cursor leaves the space or
    // nothing is held.
    setDropTarget(nullptr);
    FolderWindow* window = FolderManager::windowShowing(room);
    VirtualSpaceManager* spaces = window ? window->getSpaces() : nullptr;
    if (!spaces || !grab || !grab->isHoldingIn(room))
        return;
    VirtualSpace* space = spaces->findSpaceUnderCursor(window->makeInputContext());
    if (!space)
        return;
    setDropTarget(space);
    spaces->activate(space);
    // The change to the shell's drag happens on entry: in the first frame over a space
    // previousTarget differs and the code goes on, in the next it is the same space and ends here.
    if (space == previousTarget)
        return;
    // The 3D drag ends here and goes on as the shell's drag of the selection.
    room->releaseAllObjects();
    for (int i = 0; i < itemCount; ++i)
        if (items.getData()[i]->isSelected())
            static_cast<Icon*>(items.getData()[i])->stop();
    // Drawn after the icons are let go and stopped, so the window shows them that way when the
    // shell's drag begins.
    window->render();
    startDrag();
}

// Recomputes each icon's pile from nothing, so an icon that has left a pile's area loses it. Where
// piles overlap, the later one in the room's object list wins.
void IconManager::assignPiles()
{
    for (int i = 0; i < itemCount; ++i) {
        Icon* icon = static_cast<Icon*>(items.getData()[i]);
        if (icon->getDecoration())
            icon->setPile(nullptr);
    }
    SCList<BaseEntity>* objects = room ? room->getObjects() : nullptr;
    if (!objects)
        return;
    for (SCList<BaseEntity>::Node* n = objects->getHead(); n; n = n->next) {
        Decoration* pile = static_cast<Decoration*>(n->element);
        PileArea* found = PileArea::of(pile);
        if (!found)
            continue;
        OrientedBox area;
        found->getWorldBox(area);
        for (int i = 0; i < itemCount; ++i) {
            Icon* icon = static_cast<Icon*>(items.getData()[i]);
            Decoration* body = icon->getDecoration();
            // An icon's own decoration may itself be a pile, and it must not be assigned to
            // itself.
            if (body && body != pile && OrientedBox::intersects(body->worldOrientedBox, area))
                icon->setPile(pile);
        }
    }
}

bool IconManager::getTooltipAnchor(vec3d& position)
{
    if (!room)
        return false;
    const bbox3d& box = room->getRoomBox();
    if (box.isEmpty())
        return false;
    // The middle of the box in x and y, at its smallest z: a box from (-4, -3, -1) to (4, 3, 5)
    // gives (0, 0, -1).
    position = vec3d(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), box.min.z);
    return true;
}

// Returns the index of the nearest valid position in the key's direction, or -1. positions[from]
// must be valid. Each candidate belongs to one of four quarters around it: an offset of (3, 1) has
// dx 0.95 and counts as right, (1, 3) has dy 0.95 and counts as up. z plays no part in the
// direction but does in the distance.
int IconManager::findInDirection(const vec3d* positions, const bool* valid, int count, int from, int keyCode)
{
    int direction = keyCode & 0xFFFF;
    int found = -1;
    float best = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (i == from || !valid[i])
            continue;
        float dx = positions[i].x - positions[from].x;
        float dy = positions[i].y - positions[from].y;
        float length = sqrtf(dx * dx + dy * dy);
        // Guards the division; a position with the same x and y keeps 0 for both and falls to
        // VK_DOWN.
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        int side;
        if (dx > diagonal)
            side = VK_RIGHT;
        else if (dx < -diagonal)
            side = VK_LEFT;
        else if (dy > diagonal)
            side = VK_UP;
        else
            side = VK_DOWN;
        if (side != direction)
            continue;
        float distance = vec3d::distanceSquared(positions[i], positions[from]);
        // The strict comparison keeps the lower index when two positions are equally far.
        if (found < 0 || distance < best) {
            found = i;
            best = distance;
        }
    }
    return found;
}

// With nothing selected, a key selects the first icon that has an anchor; otherwise the selection
// moves from the first selected icon to its neighbour in that direction. With no neighbour, or for
// a key that is no arrow, it beeps and leaves the selection alone.
void IconManager::onKey(int keyCode)
{
    if (itemCount == 0)
        return;
    Item** list = items.getData();
    int selected = -1;
    for (int i = 0; i < itemCount && selected < 0; ++i)
        if (list[i]->isSelected())
            selected = i;
    DynArray<vec3d> positions(itemCount);
    DynArray<bool> valid(itemCount);
    if (!positions.ensureSize(itemCount) || !valid.ensureSize(itemCount))
        return;
    for (int i = 0; i < itemCount; ++i)
        valid.getData()[i] = list[i]->getTooltipAnchor(positions.getData()[i]);
    if (selected < 0) {
        for (int i = 0; i < itemCount; ++i) {
            if (valid.getData()[i]) {
                list[i]->setSelected(true, true);
                return;
            }
        }
        return;
    }
    int found = -1;
    if (valid.getData()[selected])
        found = findInDirection(positions.getData(), valid.getData(), itemCount, selected, keyCode);
    if (found < 0) {
        beep();
        return;
    }
    // Done after a neighbour is found, so a failed move does not lose the selection; it also
    // reduces a multiple selection to one icon.
    unselectAll();
    list[found]->setSelected(true, true);
}

// Rebuilds trayBindings from the icons now lying in tray slots and returns their number. Icons
// without a slot, or whose slot's owner is no tray, are left out. Whatever the list held before is
// deleted.
int IconManager::collectTrayBindings()
{
    trayBindings.clear(true);
    for (int i = 0; i < itemCount; ++i) {
        Icon* icon = static_cast<Icon*>(items.getData()[i]);
        EntityManager::SubEntity* slot = icon->getTraySlot();
        if (!slot || !slot->owner)
            continue;
        Decoration* tray = static_cast<Decoration*>(static_cast<BaseEntity*>(slot->owner));
        IconTray* instance = IconTray::of(tray);
        if (!instance)
            continue;
        TrayBinding* binding = new (std::nothrow) TrayBinding();
        if (!binding)
            continue;
        wchar_t path[ItemIDList::nameSize];
        binding->name = String(icon->getParsingName(path));
        binding->trayId = instance->getIdentifier();
        // The slot is noted both by mesh name and by index.
        binding->slotName = instance->meshName(slot);
        binding->index = instance->getSlotIndex(slot);
        if (!trayBindings.append(binding))
            delete binding;
    }
    return *trayBindings.getCountRef();
}

bool IconManager::writeTrayBindings(FileInterface& file)
{
    // Collected afresh, so the file gets the present state, and cleared afterwards, so that no
    // later placement uses old bindings.
    collectTrayBindings();
    bool ok = writeBindingBlock(file, trayBindings);
    trayBindings.clear(true);
    return ok;
}

// The bindings read here wait in trayBindings for load; writeTrayBindings or reload in between
// would delete them.
bool IconManager::readTrayBindings(FileInterface& file)
{
    return readBindingBlock(file, trayBindings);
}

void IconManager::startDragOut()
{
    startDrag();
    if (!grab || !grab->isHoldingIn(room))
        return;
    // The cursor is read after startDrag has returned. Over the room's own window or one of its
    // children the object stays held; anywhere else, or without a window handle, it is released.
    POINT at;
    GetCursorPos(&at);
    const HWND under = WindowFromPoint(at);
    FolderWindow* window = getWindow();
    const HWND own = window ? window->getHandle() : nullptr;
    if (!(own && under && (under == own || IsChild(own, under))))
        grabScene.release();
}

void IconManager::detachSelected()
{
    for (int i = 0; i < itemCount; ++i) {
        Icon* icon = static_cast<Icon*>(items.getData()[i]);
        Decoration* body = icon->getDecoration();
        if (icon->isSelected() && body)
            body->deletePin();
    }
}

// Finds the folder icon a drop at point would go to, or null if none is within maxDistance.
IconManager::Icon* IconManager::findNearestIcon(const vec2d& point, const Icon* except, float maxDistance)
{
    Icon* nearest = nullptr;
    float best = maxDistance;
    for (int i = 0; i < itemCount; ++i) {
        Icon* icon = static_cast<Icon*>(items.getData()[i]);
        Decoration* body = icon->getDecoration();
        // Neither a folder lying in a pile nor one open as a space takes a drop.
        if (icon == except || !body || body->isGrabbed() || !icon->isNavigable() || icon->getPile() ||
            body->getVirtualSpace().isOpen())
            continue;
        const bbox3d& box = body->worldBox;
        // Measures from the point to the edge of the box, 0 on the inside: for a box of x 10 to 20
        // and y 0 to 10, the point (23, 14) gives dx 3, dy 4 and distance 5.
        float dx = point.x < box.min.x ? box.min.x - point.x : (point.x > box.max.x ? point.x - box.max.x : 0.0f);
        float dy = point.y < box.min.y ? box.min.y - point.y : (point.y > box.max.y ? point.y - box.max.y : 0.0f);
        float distance = sqrtf(dx * dx + dy * dy);
        // A distance of exactly maxDistance still counts, and of several icons at the same
        // distance, such as overlapping ones under the point, the last in the list is taken.
        if (distance <= best) {
            best = distance;
            nearest = icon;
        }
    }
    return nearest;
}

void IconManager::navigateTo(const ItemIDList& target, bool, Item* item)
{
    Decoration* body = item ? static_cast<Icon*>(item)->getDecoration() : nullptr;
    // The target opens as a virtual space on the item's own body; without an item or a body the
    // call does nothing.
    if (body)
        body->openVirtualSpace(target, nullptr, 0);
}
