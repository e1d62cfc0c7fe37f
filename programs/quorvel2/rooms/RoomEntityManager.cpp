// The room's objects and their stored records.
#include "rooms/RoomEntityManager.h"

#include "decorations/BaseEntityData.h"

#include <new>

Room::EntityManager::EntityManager(Room* owner) : room(owner), bulk(0), physicsMode(1)
{
}

Room::EntityManager::~EntityManager()
{
    clear();
}

void Room::EntityManager::clear()
{
    keptRecords.clear(true);
}

void Room::EntityManager::buildFromRecords(SCList<BaseEntityData>& records)
{
    while (SCList<BaseEntityData>::Node* node = records.getHead()) {
        BaseEntityData* record = node->remove(false);
        if (!keptRecords.append(record))
            delete record;
    }
}

int32_t Room::EntityManager::collectEntityRecords(SCList<BaseEntityData>& records)
{
    records.clear(true);
    for (SCList<BaseEntityData>::Node* node = keptRecords.getHead(); node; node = node->next) {
        BaseEntityData* copy = new (std::nothrow) BaseEntityData(*node->element);
        if (copy && !records.append(copy))
            delete copy;
    }
    return *records.getCountRef();
}

void Room::EntityManager::delEmptyPiles()
{
}

void Room::EntityManager::onIdle()
{
}

void Room::EntityManager::onHidden()
{
}

int32_t Room::EntityManager::noneMoving() const
{
    return 1;
}

int32_t Room::EntityManager::allAllowSleep() const
{
    return 1;
}
