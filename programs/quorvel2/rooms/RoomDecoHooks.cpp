// What decoration packages need of the rooms: their placed decorations rebuilt, removed or
// moved to another package when a package changes or goes.
#include "rooms/RoomManager.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include <new>

namespace {

class RoomDecoHooks : public DecoManager::RoomHooks
{
public:
    explicit RoomDecoHooks(RoomManager* owner) : manager(owner) {}

    void reloadInstances(DecoManager::Package& package) override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next)
            for (SCList<BaseEntity>::Node* n = r->element->getEntityManager()->getEntities().getHead(); n;
                 n = n->next) {
                Decoration* decoration = static_cast<Decoration*>(n->element);
                if (decoration->getDecoPackage() != &package)
                    continue;
                BaseEntityData record;
                decoration->writeData(record);
                const bool withPhysics = decoration->hasPhysics();
                decoration->release();
                decoration->build(4, &record, withPhysics, nullptr);
            }
    }

    void removeInstances(DecoManager::Package& package, int replacementIndex) override
    {
        for (SCList<Room>::Node* r = manager->getRooms().getHead(); r; r = r->next) {
            Room::EntityManager* list = r->element->getEntityManager();
            SCList<BaseEntity>::Node* next = nullptr;
            for (SCList<BaseEntity>::Node* n = list->getEntities().getHead(); n; n = next) {
                next = n->next;
                Decoration* decoration = static_cast<Decoration*>(n->element);
                if (decoration->getDecoPackage() != &package)
                    continue;
                if (replacementIndex < 0) {
                    list->removeNode(n);
                } else {
                    list->changeDecoPackage(decoration, replacementIndex);
                    // The change rebuilds the list from its front: start again.
                    next = list->getEntities().getHead();
                }
            }
        }
    }

    // The icon managers' style packages come with the icons of the rooms.
    void reloadStylePackages() override {}

    bool roomHoldsPackage(Room* room, DecoManager::Package& package) override
    {
        return room && room->getEntityManager()->findByPackage(&package) != nullptr;
    }

private:
    RoomManager* manager;
};

} // namespace

DecoManager::RoomHooks* RoomManager::makeDecorationHooks(RoomManager* owner)
{
    return new (std::nothrow) RoomDecoHooks(owner);
}
