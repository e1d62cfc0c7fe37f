// The room's objects and their stored records.
#include "rooms/RoomEntityManager.h"

#include "decorations/BaseEntityData.h"

Room::EntityManager::EntityManager(Room* owner) : room(owner), bulk(0)
{
}

Room::EntityManager::~EntityManager() = default;

int32_t Room::EntityManager::collectEntityRecords(SCList<BaseEntityData>& records)
{
    records.clear(true);
    return *records.getCountRef();
}
