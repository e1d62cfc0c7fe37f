// The 3D objects of one room: built from the room file's records when the room is shown,
// turned back into records when the room file is written.
#pragma once

#include "rooms/Room.h"

#include "core/SCList.h"

#include <stdint.h>

class BaseEntityData;

class Room::EntityManager
{
public:
    explicit EntityManager(Room* room);
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // Clears records (deleting them), then appends one record per object to store; the
    // number of records.
    int32_t collectEntityRecords(SCList<BaseEntityData>& records);

    // Set while the icons of a new room or folder are loaded.
    void setBulk(bool on) { bulk = on ? 1 : 0; }
    bool isBulk() const { return bulk != 0; }

private:
    Room* room;
    int32_t bulk;
};
