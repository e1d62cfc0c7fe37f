// What decoration packages need of the rooms: their placed decorations rebuilt, removed or
// moved to another package when a package changes or goes, the icon managers' style packages
// looked up again, and a renamed package's new name in the room files.
#include "rooms/RoomManager.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomSettings.h"

#include <cwchar>
#include <new>

namespace {

// Carries a package's change into the rooms by walking the manager's room list and, inside it, the
// objects of each room. Built decorations are matched by the package's address, whatever it is
// called now; names count only in followRename, for records read from a room's file. A decoration
// that keeps its package is rebuilt in place from its own record, while one whose package goes is
// removed, after a replacement has been made where one is chosen and can be built. The walks cast
// list elements to Decoration unchecked, so the lists must hold nothing else.
class RoomDecoHooks : public DecoManager::RoomHooks
{
public:
    explicit RoomDecoHooks(RoomManager* owner) : manager(owner) {}

    // Matches a decoration's own package, not its style package. The walk can read n->next
    // afterwards because rebuild works on the same object and takes no node out of the list.
    void reloadInstances(DecoManager::Package& package) override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next)
            for (SCList<BaseEntity>::Node* n = r->element->getEntityManager()->getEntities().getHead(); n;
                 n = n->next) {
                Decoration* decoration = static_cast<Decoration*>(n->element);
                if (decoration->getDecoPackage() == &package)
                    rebuild(*decoration);
            }
    }

    void removeInstances(DecoManager::Package& package, int replacementIndex) override
    {
        DecoManager::Package* replacement = nullptr;
        // The index counts in the category's list as the manager returns it, with the package
        // itself included if it is listed. A negative index, one past the end or one that picks
        // the package itself leaves replacement null, and the decorations are then removed without
        // a successor.
        if (replacementIndex >= 0 && decoManager) {
            DynArray<DecoManager::Package*> candidates(8);
            int count = 0;
            decoManager->getPackagesOfCategory(candidates, count, package.getCategoryId());
            if (replacementIndex < count && *candidates.at(replacementIndex) != &package)
                replacement = *candidates.at(replacementIndex);
        }
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next) {
            Room* room = r->element;
            Room::EntityManager* list = room->getEntityManager();
            SCList<BaseEntity>::Node* next = nullptr;
            for (SCList<BaseEntity>::Node* n = list->getEntities().getHead(); n; n = next) {
                next = n->next;
                Decoration* decoration = static_cast<Decoration*>(n->element);
                // The style is forgotten before the rebuild, so that the record written there no
                // longer comes from a decoration holding it. A decoration that also has the
                // package as its own is not rebuilt, since it is removed below.
                if (decoration->getStylePackage() == &package) {
                    decoration->forgetStyle();
                    if (decoration->getDecoPackage() != &package)
                        rebuild(*decoration);
                }
                if (decoration->getDecoPackage() != &package)
                    continue;
                // The replacement is made first, in front of the list (so this walk does not
                // meet it again); an icon's body node follows it.
                SCList<BaseEntity>::Node* made = nullptr;
                D3D::Device::SwapChain* view = list->getView();
                FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
                if (replacement && view) {
                    BaseEntityData record;
                    decoration->writeData(record);
                    // The record keeps what the old decoration wrote, but has to name the package
                    // the new one is built from.
                    record.name = replacement->getName();
                    record.category = replacement->getCategory();
                    Decoration* body = new (std::nothrow) Decoration(view, room, replacement, nullptr, &record, 4,
                                                                     decoration->hasPhysics(),
                                                                     decoration->isMovable(), item);
                    // A body that failed to build is marked for removal and never enters the list;
                    // made then stays null and the body is deleted here.
                    made = body && !body->isMarkedForRemoval() ? list->getEntities().prepend(body) : nullptr;
                    if (!made)
                        delete body;
                }
                // The icon gets its new node, or null, before the old node is deleted below, so it
                // is not left pointing at a deleted one.
                if (IconManager::Icon* icon = IconManager::Icon::of(item))
                    icon->replaceDecorationNode(made);
                decoration->getFunctions().onRemove();
                list->removeNode(n);
            }
        }
    }

    void reloadStylePackages() override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next)
            if (IconManager* icons = r->element->getIconManager())
                icons->loadStylePackages();
    }

    // Three uses count: a slot of a room's icon manager, a decoration's own package and a
    // decoration's style. The first one found ends the search.
    bool isPackageUsed(DecoManager::Package& package) override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next) {
            if (IconManager* icons = r->element->getIconManager())
                for (int i = 0; i < IconManager::StylePackageCount; ++i)
                    if (icons->getPackage(i) == &package)
                        return true;
            for (SCList<BaseEntity>::Node* n = r->element->getEntityManager()->getEntities().getHead(); n;
                 n = n->next) {
                Decoration* decoration = static_cast<Decoration*>(n->element);
                if (decoration->getDecoPackage() == &package || decoration->getStylePackage() == &package)
                    return true;
            }
        }
        return false;
    }

    // A built room's decorations write the new name when it saves; a room not built has its
    // records read, renamed (the name's letter case ignored, as packages are looked up) and
    // written back.
    void followRename(DecoManager::Package& package, const String& oldName) override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next) {
            Room* room = r->element;
            SCList<BaseEntity>* objects = room->getEntityList();
            // An empty object list counts as a room not built, so its file is read as well.
            if (objects && objects->getHead()) {
                if (room->getEntityManager()->findByPackage(&package))
                    room->saveSettings();
                continue;
            }
            Room::Settings* settings = room->getSettings();
            settings->load(false);
            bool changed = false;
            for (SCList<BaseEntityData>::Node* n = settings->entityRecords.getHead(); n; n = n->next)
                if (_wcsicmp(n->element->name.getText(), oldName.getText()) == 0) {
                    n->element->name = package.getName();
                    changed = true;
                }
            // The file is written only when a record matched; the records read for this are then
            // deleted, whether or not anything was saved.
            if (changed)
                settings->save(false);
            settings->entityRecords.clear(true);
        }
    }

    bool roomHoldsPackage(Room* room, DecoManager::Package& package) override
    {
        return room && room->getEntityManager()->findByPackage(&package) != nullptr;
    }

private:
    // Takes the decoration down and builds it again where it is.
    static void rebuild(Decoration& decoration)
    {
        // Record and physics state are read before takeDown, while the decoration is still built.
        // The object itself survives, so its list node and pointers to it stay valid.
        BaseEntityData record;
        decoration.writeData(record);
        const bool withPhysics = decoration.hasPhysics();
        decoration.takeDown();
        decoration.build(4, &record, withPhysics, nullptr);
    }

    // Borrowed, never deleted here: the manager has to outlive the hooks.
    RoomManager* manager;
};

} // namespace

DecoManager::RoomHooks* RoomManager::makeDecorationHooks(RoomManager* owner)
{
    return new (std::nothrow) RoomDecoHooks(owner);
}
