// The one owner of every room: the room files' folders, loading the rooms at start-up,
// creating, moving and deleting rooms, lookups, and the shell's special folders.
#pragma once

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/String.h"
#include "decorations/DecoManager.h"
#include "platform/ItemIDList.h"

#include <windows.h>
#include <stdint.h>

class Room;
class ShellFolder;
class Window;

class RoomManager
{
public:
    // Number of special folders and of the name-table slots of loadRooms.
    static const int specialFolderCount = 15;
    static const int nameTableSize = 16;

    // On the program's data folder and registry key.
    RoomManager();
    // Folders "Rooms" and "Room Backup" under dataFolder (ending in a backslash; created when
    // missing), no rooms, the special-folder lists; the rooms' registry copies go to
    // registryKey.
    RoomManager(const String& dataFolder, HKEY registryKey);
    ~RoomManager();
    RoomManager(const RoomManager&) = delete;
    RoomManager& operator=(const RoomManager&) = delete;

    // Restores rooms lost from the rooms folder, loads every valid room, makes one room
    // active per window name, asks for the windows (the user decides about rooms of missing
    // monitors) and on a first start creates "Desktop". 1, or 0 when no primary window or
    // default room can be made.
    int loadRooms();
    // A new room under a fresh file name (the desktop's when folder is empty) with its
    // default records; with show it is set up and shown. Null when it cannot be made.
    Room* createRoom(const String& windowName, const String& name, const String& folder, const String& designName,
                     bool show, bool addLetterBin, bool addWebSearchTray);
    // Moves a room to the window of windowName; 1 when it moved.
    int moveRoom(Room* room, const String& windowName);
    // Removes a room (after the question unless dontAsk) with its files and registry copy;
    // 1 when the room was or will be removed. The only room of the only window stays.
    int deleteRoom(Window* window, Room* room, bool dontAsk, bool keepFiles);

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
    // The item kind of a folder (0 when the shell cannot tell); parent, when given, is the
    // bound folder holding the list's last item.
    int32_t classifyFolder(const ItemIDList& itemList, const ShellFolder* parent = nullptr) const;

    const String& getRoomsFolder() const { return roomsFolder; }
    const String& getBackupFolder() const { return backupFolder; }
    // The program's registry key that holds the rooms' registry copies.
    HKEY getRegistryKey() const { return registryKey; }
    // The rooms' side of the decoration manager, handed to it when it exists at the rooms'
    // making.
    DecoManager::RoomHooks* getDecorationHooks() const { return decorationHooks; }

private:
    // The window manager's window for the room's monitor; false without a window manager.
    static bool createWindow(Room* room);
    // The window of a monitor name; null without a window manager.
    static Window* findWindow(const String& windowName);
    bool isListed(const Room* room) const;
    // The first room of window other than room, or null; count gets the window's rooms.
    Room* firstOtherRoom(Window* window, const Room* room, int& count);
    // The rooms' side of the decoration manager (RoomDecoHooks.cpp).
    static DecoManager::RoomHooks* makeDecorationHooks(RoomManager* owner);

    String roomsFolder;
    String backupFolder;
    SCList<Room> rooms;
    DecoManager::RoomHooks* decorationHooks;
    ItemIDList specialFolders[specialFolderCount];
    HKEY registryKey;
};

// The program's room manager.
extern RoomManager* roomManager;
