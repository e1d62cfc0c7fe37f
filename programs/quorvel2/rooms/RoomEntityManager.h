// The 3D objects of one room: built from the room file's records when the room is shown,
// turned back into records when the room file is written.
#pragma once

#include "rooms/Room.h"

#include "core/SCList.h"
#include "decorations/BaseEntityData.h"

#include <stdint.h>


class Room::EntityManager
{
public:
    explicit EntityManager(Room* room);
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // Forgets the room's objects and the records it kept.
    void clear();
    // Builds the objects of the records. A record that cannot be built (its package is
    // missing) is kept and written back unchanged, so a missing package never loses the
    // user's decoration; records is left empty.
    void buildFromRecords(SCList<BaseEntityData>& records);
    // Clears records (deleting them), then appends one record per object to store and a copy
    // of every kept record; the number of records.
    int32_t collectEntityRecords(SCList<BaseEntityData>& records);
    // Deletes the piles that hold no icon.
    void delEmptyPiles();
    // The window's standby states, handed to every object in list order.
    void onIdle();
    void onHidden();
    // 0: every grabbable body inactive; 1: active; 2: active and every object placed again.
    void setPhysicsMode(int32_t mode) { physicsMode = mode; }
    int32_t getPhysicsMode() const { return physicsMode; }
    // 1 when no object moves; 1 when every object lets the window's standby sleep.
    int32_t noneMoving() const;
    int32_t allAllowSleep() const;

    // Set while the icons of a new room or folder are loaded.
    void setBulk(bool on) { bulk = on ? 1 : 0; }
    bool isBulk() const { return bulk != 0; }
    // Records of the last build that made no object.
    const SCList<BaseEntityData>& getKeptRecords() const { return keptRecords; }

private:
    Room* room;
    int32_t bulk;
    int32_t physicsMode;
    SCList<BaseEntityData> keptRecords;
};
