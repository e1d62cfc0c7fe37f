// The one owner of every room: the room files' folders, loading the rooms at start-up,
// creating, moving and deleting rooms, lookups, and the shell's special folders.
#pragma once

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/ItemIDList.h"

#include <windows.h>
#include <stdint.h>

class Room;
class Window;

class RoomManager
{
public:
    // Number of special folders and of the name-table slots of loadRooms.
    static const int specialFolderCount = 15;
    static const int nameTableSize = 16;

    // The process-wide manager; null before createInstance and after deleteInstance.
    static RoomManager* instance();
    // Makes the process-wide manager on the program's data folder and registry key unless
    // it exists; false when out of memory.
    static bool createInstance();
    // The same on a given data folder (ending in a backslash) and an open registry key.
    static bool createInstance(const String& dataFolder, HKEY registryKey);
    static void deleteInstance();

    // Folders "Rooms" and "Room Backup" under dataFolder (created when missing), no rooms,
    // the special-folder lists.
    RoomManager(const String& dataFolder, HKEY registryKey);
    ~RoomManager();
    RoomManager(const RoomManager&) = delete;
    RoomManager& operator=(const RoomManager&) = delete;

    // saveActiveRooms, then deletes every room.
    void shutdown();
    // Every active room saves its file with force; 1.
    int saveActiveRooms();

    SCList<Room>& getRooms() { return rooms; }
    int getRoomCount() const { return *rooms.getCountRef(); }
    // The first room whose folder equals path (case-sensitive), or null.
    Room* findRoomByFolder(const String& path);
    // Appends every room whose window name resolves to window; their number (0 for null).
    int getRoomsOfWindow(DynArray<Room*>& array, Window* window);
    // The list of a special-folder kind; My Computer's for a kind outside the table.
    const ItemIDList& getSpecialFolder(int32_t kind) const;
    // The display name of a kind's list; empty for the kinds 1 and 2.
    String getSpecialFolderPath(int32_t kind) const;
    // The desktop's parsing name into buffer (MAX_PATH units); returns buffer.
    wchar_t* getDesktopPath(wchar_t* buffer) const;
    // The item kind of a folder (0 when the shell cannot tell).
    int32_t classifyFolder(const ItemIDList& itemList) const;

    const String& getRoomsFolder() const { return roomsFolder; }
    const String& getBackupFolder() const { return backupFolder; }
    // The program's registry key that holds the rooms' registry copies.
    HKEY getRegistryKey() const { return registryKey; }

private:
    String roomsFolder;
    String backupFolder;
    SCList<Room> rooms;
    ItemIDList specialFolders[specialFolderCount];
    HKEY registryKey;
};
