// The rooms of the program. This form makes one empty room per monitor.
#pragma once

#include "core/SCList.h"

class Room;

class RoomManager
{
public:
    RoomManager();
    ~RoomManager();
    RoomManager(const RoomManager&) = delete;
    RoomManager& operator=(const RoomManager&) = delete;

    // One room per monitor of the monitor list, each getting its monitor's window. False
    // when no room got a window.
    bool loadRooms();
    // Saves the rooms and deletes them.
    void saveAndFreeRooms();

    SCList<Room>& getRooms() { return rooms; }
    int getRoomCount() const { return *rooms.getCountRef(); }

private:
    SCList<Room> rooms;
};

extern RoomManager* roomManager;
