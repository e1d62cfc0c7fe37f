// A placed tray: its slots and identifier, the fill-level step, the room's default tray, its
// menu and commands, putting icons in and taking them out.
#include "functions/TrayInstance.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "items/IconManagerIcon.h"
#include "items/Raster.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomSettings.h"
#include "base/LanguageManager.h"

#include "platform/DialogMenu.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>

#include <new>

namespace {

// Binds up to three sub-entities of a decoration to the room's icons. Each icon's own tray slot
// pointer is the record of where it lies; counts, fill levels and click targets are worked out
// from it by scanning the icon list. putSelected, takeOut and dropInto change that pointer and
// then call refreshFillLevel, which makes the next postUpdate count again. A slot's sub-entity
// pointer also serves as the key that onClick gives to the virtual space and that accepts, takeOut
// and dropInto receive.
typedef DecoManager::Functions::Tray::Instance TrayInstance;

IconManager* iconsOf(Decoration* decoration)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    return room ? room->getIconManager() : nullptr;
}

// The index must lie below getItemCount(), as it does in the loops that call this.
IconManager::Icon* iconAt(IconManager* icons, int index)
{
    return static_cast<IconManager::Icon*>(icons->getItems()[index]);
}

Window* windowOf(Decoration* decoration)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    return room ? room->getWindow() : nullptr;
}

} // namespace

TrayInstance* TrayInstance::of(Decoration* decoration)
{
    // The lookup asks for the Tray kind alone, and the downcast below relies on that.
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(Kind::Tray)) : nullptr;
    return static_cast<TrayInstance*>(found);
}

TrayInstance* TrayInstance::create(Tray& definition, Decoration* decoration, BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, decoration, data);
}

TrayInstance::Instance(Tray& owner, Decoration* body, BaseEntityData* data)
    : definition(owner), decoration(body), defaultMesh(nullptr), lastCheck(0)
{
    if (data && !data->itemName.isEmpty())
        identifier = data->itemName;
    else
        identifier = makeIdentifier(decoration);
    if (!decoration)
        return;
    for (SCList<EntityManager::SubEntity>::Node* node = decoration->subEntities.getHead(); node; node = node->next) {
        EntityManager::SubEntity* sub = node->element;
        String name = meshName(sub);
        // A sub-entity fills at most one slot, and a taken slot is passed over. If slots 0 and 1
        // both name the same mesh, the first sub-entity showing it goes to slot 0 and the second
        // to slot 1.
        for (int i = 0; i < slotCount; ++i) {
            Mesh* mesh = definition.slots[i].mesh;
            if (!mesh || slots[i].subEntity || !stringsEqual(mesh->meshName, name))
                continue;
            slots[i].subEntity = sub;
            // From here on the sub-entity is clipped; postUpdate supplies the plane.
            sub->clipPlaneOn = 1;
            break;
        }
        if (data && !data->itemName2.isEmpty() && stringsEqual(name, data->itemName2))
            defaultMesh = sub;
    }
    // Runs after the loop because getOnlyFillMesh needs the finished slots. The flag takes
    // precedence over a match by name, and gives null if two or more slots are bound.
    if (data && (data->flags & flagDefaultTray))
        defaultMesh = getOnlyFillMesh();
}

// Goes from the sub-entity's stored mesh to the package mesh of the same internal name and returns
// that one's meshName. A null sub-entity gives an empty text, so getDefaultMeshName can pass a
// null default straight in.
String TrayInstance::meshName(const EntityManager::SubEntity* subEntity) const
{
    ::EntityManager::StoredMesh* stored = subEntity ? subEntity->getStoredMesh() : nullptr;
    DecoManager::Package* package = decoration ? decoration->getDecoPackage() : nullptr;
    if (!stored || !package)
        return String();
    // Stored meshes carry the package meshes' internal names.
    for (SCList<Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (stringsEqual(node->element->getName(), stored->name))
            return node->element->meshName;
    return String();
}

EntityManager::SubEntity* TrayInstance::findMesh(const String& name) const
{
    // An empty name is refused because meshName returns an empty text for a sub-entity it can't
    // match; comparing the two would find a mesh nobody asked for.
    for (SCList<EntityManager::SubEntity>::Node* node = decoration ? decoration->subEntities.getHead() : nullptr; node;
         node = node->next)
        if (!name.isEmpty() && stringsEqual(meshName(node->element), name))
            return node->element;
    return nullptr;
}

String TrayInstance::makeIdentifier(Decoration* decoration)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Room::EntityManager* entities = room ? room->getEntityManager() : nullptr;
    String made;
    // Draws again for as long as the room already has a tray of that name. Without a room there is
    // nothing to compare with, and the first draw stands.
    do
        made.makeRandom(identifierLength);
    while (entities && entities->findTray(made));
    return made;
}

EntityManager::SubEntity* TrayInstance::getFillMesh(int index) const
{
    return index >= 0 && index < slotCount ? slots[index].subEntity : nullptr;
}

EntityManager::SubEntity* TrayInstance::getFirstFillMesh() const
{
    for (const Slot& slot : slots)
        if (slot.subEntity)
            return slot.subEntity;
    return nullptr;
}

EntityManager::SubEntity* TrayInstance::getOnlyFillMesh() const
{
    EntityManager::SubEntity* only = nullptr;
    // The second bound slot ends the search with null, so a result means that the tray has a
    // single possible target.
    for (const Slot& slot : slots) {
        if (!slot.subEntity)
            continue;
        if (only)
            return nullptr;
        only = slot.subEntity;
    }
    return only;
}

int TrayInstance::getSlotIndex(const EntityManager::SubEntity* subEntity) const
{
    for (int i = 0; i < slotCount; ++i)
        if (subEntity && slots[i].subEntity == subEntity)
            return i;
    return -1;
}

// With no bound slot or one, everything passes, even null; with two or three, the sub-entity must
// be one of them.
bool TrayInstance::acceptsMesh(const EntityManager::SubEntity* subEntity) const
{
    int filled = 0;
    for (const Slot& slot : slots)
        filled += slot.subEntity ? 1 : 0;
    return filled < 2 || getSlotIndex(subEntity) >= 0;
}

EntityManager::SubEntity* TrayInstance::clickTarget(EntityManager::SubEntity* subEntity) const
{
    // Past this point the tray has either no bound slot or at least two. With none, acceptsMesh
    // passes everything, so a tray that isn't a pile answers with the hit itself; with two or
    // more, a hit beside the slots gives null.
    if (EntityManager::SubEntity* only = getOnlyFillMesh())
        return only;
    DecoManager::Package* own = decoration ? decoration->getDecoPackage() : nullptr;
    const bool pile = own && own->getCategoryId() == DecoManager::categorySysPile;
    // A pile's empty slot lies hidden on its board: the click meant the pile.
    if (acceptsMesh(subEntity) && (!pile || countIcons(subEntity) > 0))
        return subEntity;
    if (!pile)
        return nullptr;
    // The hit was beside the slots or on an empty one, so the first slot with icons answers. In a
    // pile with counts 0, 4 and 2, that is the second slot.
    for (const Slot& slot : slots)
        if (slot.subEntity && countIcons(slot.subEntity) > 0)
            return slot.subEntity;
    return getFirstFillMesh();
}

// The -1 for null keeps "no slot" apart from "empty slot", and it also fails the greater-than-zero
// tests in clickTarget. A tray without an icon manager counts 0.
int TrayInstance::countIcons(const EntityManager::SubEntity* subEntity) const
{
    if (!subEntity)
        return -1;
    IconManager* icons = iconsOf(decoration);
    int count = 0;
    for (int i = 0; icons && i < icons->getItemCount(); ++i)
        count += iconAt(icons, i)->getTraySlot() == subEntity ? 1 : 0;
    return count;
}

float TrayInstance::getFillLevel(const EntityManager::SubEntity* subEntity) const
{
    return Tray::fillLevel(countIcons(subEntity), definition.subdivision);
}

String TrayInstance::getDefaultMeshName() const
{
    return meshName(defaultMesh);
}

// Moves the last check back rather than setting a flag. If lastCheck is 5000 it becomes 3999, and
// a step at 5000 then sees a difference of 1001, which passes the test in postUpdate. Should the
// unsigned value wrap below zero, the difference still comes out right.
void TrayInstance::refreshFillLevel()
{
    // A check is due after more than 1000 ms: the next step checks even in this millisecond.
    lastCheck -= 1001;
    if (Window* window = windowOf(decoration))
        FunctionHost::instance->wake(window);
}

void TrayInstance::flash(EntityManager::SubEntity* subEntity)
{
    // No glow starts while the tray's virtual space is open.
    if (!decoration || decoration->getVirtualSpace().isOpen())
        return;
    int filled = 0;
    for (const Slot& slot : slots)
        filled += slot.subEntity ? 1 : 0;
    decoration->getGlow().start(decoration, filled < 2 ? nullptr : subEntity, 1);
}

void TrayInstance::putSelected(EntityManager::SubEntity* subEntity)
{
    IconManager* icons = iconsOf(decoration);
    for (int i = 0; icons && i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = iconAt(icons, i);
        if (icon->isSelected())
            icon->setTraySlot(subEntity, IconManager::PlaceAnywhere);
    }
    refreshFillLevel();
}

int TrayInstance::takeOut(const ItemIDList* items, int count, void* key)
{
    auto* subEntity = static_cast<EntityManager::SubEntity*>(key);
    if (!subEntity)
        return 0;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    IconManager* icons = iconsOf(decoration);
    // The room's default tray is suspended while icons go back into the room. The two calls must
    // stay paired: a return added between them would leave it suspended.
    if (room)
        room->getEntityManager()->suspendDefaultTray(true);
    for (int i = 0; icons && i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = iconAt(icons, i);
        if (icon->getTraySlot() == subEntity && icon->isAmong(items, count))
            icon->setTraySlot(nullptr, IconManager::PlaceAnywhere);
    }
    if (room)
        room->getEntityManager()->suspendDefaultTray(false);
    refreshFillLevel();
    decoration->getVirtualSpace().reload();
    Window* window = windowOf(decoration);
    // Taking icons out can leave a pile with none, so the host is asked to remove empty piles.
    // dropInto only adds to its slot and makes no such request.
    if (window)
        FunctionHost::instance->requestDelEmptyPiles(window);
    return 1;
}

int TrayInstance::dropInto(const ItemIDList* items, int count, void* key)
{
    auto* subEntity = static_cast<EntityManager::SubEntity*>(key);
    IconManager* icons = iconsOf(decoration);
    if (!subEntity || !icons)
        return 0;
    for (int i = 0; i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = iconAt(icons, i);
        // An icon's present slot isn't looked at, so one that lies in another slot moves over.
        // Identifiers that match no icon of the room are passed over, and the result is still 1.
        if (icon->isAmong(items, count))
            icon->setTraySlot(subEntity, IconManager::PlaceAnywhere);
    }
    refreshFillLevel();
    return 1;
}

void TrayInstance::releaseAll()
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    IconManager* icons = iconsOf(decoration);
    if (!room || !icons)
        return;
    matrix3d origin;
    // The centre is the midpoint of the world box on each axis: with min.x 1 and max.x 3, m41
    // becomes 2.
    const bbox3d& box = decoration->worldBox;
    origin.m41 = 0.5f * (box.min.x + box.max.x);
    origin.m42 = 0.5f * (box.min.y + box.max.y);
    origin.m43 = 0.5f * (box.min.z + box.max.z);
    Raster* raster = room->getRaster();
    if (raster)
        raster->setPlacementMatrix(origin);
    // The matrix is set before the first release and again after each one, so every setTraySlot
    // call finds its own position in place. From a centre of 1.0 on the third axis, three icons
    // leave at 1.0, 0.9 and 0.8. The offset carries on from slot to slot, which keeps icons of
    // different slots apart. Without a raster the icons are still released.
    for (const Slot& slot : slots) {
        if (!slot.subEntity)
            continue;
        for (int i = 0; i < icons->getItemCount(); ++i) {
            IconManager::Icon* icon = iconAt(icons, i);
            if (icon->getTraySlot() != slot.subEntity)
                continue;
            icon->setTraySlot(nullptr, IconManager::PlaceFromTray);
            origin.m43 -= 0.1f;
            if (raster)
                raster->setPlacementMatrix(origin);
        }
    }
}

void TrayInstance::postUpdate()
{
    const uint32_t now = timeGetTime();
    // The signed difference stays right when the millisecond counter wraps: with lastCheck at
    // 0xFFFFFF00 and now at 0x300 it is 1024, so the check is due. A direct comparison of the two
    // values would fail there.
    const bool due = int32_t(now - lastCheck) > 1000;
    if (due)
        lastCheck = now;
    // Icons are counted about once a second, but the plane is computed at every step, so that it
    // follows a decoration that moves or turns.
    for (int i = 0; i < slotCount; ++i) {
        Slot& slot = slots[i];
        EntityManager::SubEntity* sub = slot.subEntity;
        if (!sub || !decoration)
            continue;
        OrientedBox world;
        sub->box.transform(world, decoration->worldMatrix);
        vec3d low, high;
        DecoManager::Functions::Tray::extremeCorners(world, low, high);
        // A new slot has level -1, so its first step counts without waiting for the second to
        // pass.
        if (due || slot.level < 0.0f) {
            float level = getFillLevel(sub);
            // hidden is written only when the level changes. The first count always differs from
            // -1, so an empty slot is hidden then, and it shows again once its level rises above
            // 0.
            if (level != slot.level) {
                slot.level = level;
                sub->hidden = level == 0.0f ? 1 : 0;
            }
        }
        // A sub-entity with a draw matrix of its own is clipped by that one; otherwise the
        // decoration's world matrix applies.
        const matrix3d& matrix = sub->drawMatrix ? *sub->drawMatrix : decoration->worldMatrix;
        sub->clipPlane = definition.computeFillPlane(low, high, matrix, i, slot.level);
    }
}

bool TrayInstance::accepts(const ItemIDList& item, void* key)
{
    IconManager* icons = iconsOf(decoration);
    for (int i = 0; icons && i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = iconAt(icons, i);
        // A space may list the item by its absolute or its relative identifier.
        if (icon->getTraySlot() != key || !icon->isAmong(&item, 1))
            continue;
        // The first matching icon decides. An ordinary item has no system bits and is accepted; a
        // system icon is refused only if the room's settings exist and don't show it.
        Room::Settings* settings = decoration->getRoom()->getSettings();
        Room::Settings::SystemIcons* system = settings ? settings->systemIcons : nullptr;
        const int32_t bits = icon->getKind() & FolderManager::KindSystemMask;
        return !(system && bits && !system->isShown(bits));
    }
    return false;
}

bool TrayInstance::appliesToFolder(const FolderManager& folder)
{
    IconManager* icons = iconsOf(decoration);
    return icons && ItemIDList::isEqual(folder.getFolderId(), icons->getFolderId());
}

void TrayInstance::addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu)
{
    EntityManager::SubEntity* target = clickTarget(hit);
    if (!target || !window)
        return;
    // onCommand later asks the host for the mesh, so a target other than the hit has to be stored
    // there now. The check mark below reads the same value and must therefore come after this.
    if (target != hit || getOnlyFillMesh())
        FunctionHost::instance->setMenuMesh(window, target);
    IconManager* icons = iconsOf(decoration);
    if (icons && icons->countSelected() > 0) {
        menu.addItem(LanguageManager::getText(L"PutHere"), commandPutHere, MF_ENABLED);
        menu.addSeparator();
    }
    menu.addItem(LanguageManager::getText(L"DefTray"), commandDefaultTray, MF_ENABLED);
    menu.check(defaultMesh && defaultMesh == FunctionHost::instance->getMenuMesh(window), commandDefaultTray);
    DecoManager::Package* own = decoration ? decoration->getDecoPackage() : nullptr;
    if (!decoManager || !own || own->getCategoryId() != DecoManager::categorySysPile)
        return;
    DynArray<DecoManager::Package*> piles(8);
    int count = 0;
    decoManager->getPackagesOfCategory(piles, count, DecoManager::categorySysPile);
    // With fewer than two pile packages there is no other style to choose.
    if (count < 2)
        return;
    if (count > Decoration::maxMenuPackages)
        count = Decoration::maxMenuPackages;
    // The parent menu owns the sub-menu and destroys it with itself.
    HMENU styles = CreatePopupMenu();
    if (!styles)
        return;
    // The command id carries the position in the list: the first package gets 30111, the second
    // 30112. This class's onCommand returns early for these ids.
    for (int i = 0; i < count; ++i) {
        DecoManager::Package* candidate = *piles.at(i);
        AppendMenuW(styles, MF_STRING, UINT(commandStyle + i),
                    LanguageManager::getPackageText(candidate->getName()).getText());
        DialogMenu::checkInMenu(candidate == own, styles, UINT(commandStyle + i));
    }
    menu.addSubMenu(LanguageManager::getText(L"Style"), styles);
}

bool TrayInstance::onClick(EntityManager::SubEntity* hit, Window*)
{
    IconManager* icons = iconsOf(decoration);
    EntityManager::SubEntity* key = clickTarget(hit);
    if (!key || !icons)
        return true;
    // The instance and the key go together: the space asks this object what it holds, and the key
    // tells it which slot is meant.
    decoration->openVirtualSpace(icons->getFolderId(), this, key);
    decoration->getGlow().stop();
    return true;
}

void TrayInstance::writeData(BaseEntityData& record)
{
    // The default mesh is saved by name, since a pointer means nothing in a later session; the
    // constructor finds it again through itemName2.
    record.itemName = identifier;
    record.itemName2 = getDefaultMeshName();
}

void TrayInstance::toggleDefault(EntityManager::SubEntity* contextMesh)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    if (room)
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
             node = node->next) {
            // This decoration is left out, because the toggle below still needs its old default to
            // compare with. Entities without a tray give null and are skipped.
            TrayInstance* other = node->element != decoration ? of(static_cast<Decoration*>(node->element)) : nullptr;
            if (other)
                other->setDefaultMesh(nullptr);
        }
    // Choosing the current default again clears it, and the room then has no default tray;
    // choosing another mesh of this tray moves the default there.
    defaultMesh = defaultMesh == contextMesh ? nullptr : contextMesh;
}

void TrayInstance::onCommand(int command, Window* window)
{
    // Both commands need the window, under which the host keeps the context mesh.
    if ((command != commandPutHere && command != commandDefaultTray) || !window)
        return;
    EntityManager::SubEntity* contextMesh = FunctionHost::instance->getMenuMesh(window);
    if (command == commandPutHere)
        putSelected(contextMesh);
    else
        toggleDefault(contextMesh);
    // Comes after the mesh has been read and used, because it discards the context that held it.
    FunctionHost::instance->clearMenuContext(window);
    FunctionHost::instance->wake(window);
}
