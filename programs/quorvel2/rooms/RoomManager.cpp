// The rooms, one per monitor.
#include "rooms/RoomManager.h"

#include "rooms/Room.h"
#include "rooms/RoomSettings.h"
#include "shell/WindowManager.h"

#include "platform/Multimonitor.h"

RoomManager* roomManager = nullptr;

RoomManager::RoomManager() {}

RoomManager::~RoomManager()
{
    rooms.clear(true);
}

bool RoomManager::loadRooms()
{
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    bool windowMade = false;
    for (int i = 0; i < monitors.getCount(); ++i) {
        const WinShell::Multimonitor::Monitor* monitor = monitors.monitors.at(i);
        if (!monitor)
            break;
        Room* room = new Room(String(monitor->deviceName));
        rooms.append(room);
        if (windowManager && windowManager->createWindowForRoom(room))
            windowMade = true;
    }
    return windowMade;
}

void RoomManager::saveAndFreeRooms()
{
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next)
        node->element->getSettings().save(0);
    rooms.clear(true);
}
