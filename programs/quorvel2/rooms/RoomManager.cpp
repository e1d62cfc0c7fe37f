// The room manager: its folders, lookups and the shell's special folders.
#include "rooms/RoomManager.h"

#include "rooms/Room.h"
#include "rooms/RoomSettings.h"

#include "core/FileSystem.h"
#include "platform/ShellFolder.h"

#include <new>

namespace {

RoomManager* manager = nullptr;

struct SpecialFolder
{
    int32_t kind;
    const wchar_t* parsingName;
};

// In the order of the manager's lists; kind 4 (My Computer) first, the answer for others.
const SpecialFolder specialFolderTable[RoomManager::specialFolderCount] = {
    {4, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
    {8, L"::{645FF040-5081-101B-9F08-00AA002F954E}"},
    {16, L"::{450D8FBA-AD25-11D0-98A8-0800361B1103}"},
    {32, L"::{208D2C60-3AEA-1069-A2D7-08002B30309D}"},
    {64, L"::{59031a47-3f72-44a7-89c5-5595fe6b30ee}"},
    {128, L"::{031E4825-7B94-4DC3-B131-E946B44C8DD5}"},
    {256, L"::{21EC2020-3AEA-1069-A2DD-08002B30309D}"},
    {2048, L"::{26EE0668-A00A-44D7-9371-BEB064C98683}"},
    {4096, L"::{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}"},
    {512, L"::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"},
    {1024, L"::{871C5380-42A0-1069-A2EA-08002B30309D}"},
    {65536, L"::{2227A280-3AEA-1069-A2DE-08002B30309D}"},
    {131072, L"::{26EE0668-A00A-44D7-9371-BEB064C98683}\\3\\::{7007ACC7-3202-11D1-AAD2-00805FC1270E}"},
    {524288, L"::{26EE0668-A00A-44D7-9371-BEB064C98683}\\2\\::{A8A91A66-3A7D-4424-8D24-04E180695C7A}"},
    {1048576, L"::{B4FB3F98-C1EA-428D-A78A-D1F5659CBA93}"},
};

// Root registry items are compared in this order; 2048 and 4096 count as 256.
const int32_t rootItemOrder[] = {4, 8, 16, 32, 64, 128, 256, 2048, 4096, 512, 1024, 65536, 131072, 524288, 1048576};

// The Control Panel's home, which never gets a look of its own.
const GUID controlPanelHome = {0x5399E694, 0x6CE5, 0x4D6C, {0x8F, 0xCE, 0x1D, 0x88, 0x70, 0xFD, 0xCB, 0xA0}};

int tableIndexOf(int32_t kind)
{
    for (int i = 0; i < RoomManager::specialFolderCount; ++i)
        if (specialFolderTable[i].kind == kind)
            return i;
    return 0;
}

} // namespace

RoomManager* RoomManager::instance()
{
    return manager;
}

bool RoomManager::createInstance(const String& dataFolder, HKEY key)
{
    if (!manager)
        manager = new (std::nothrow) RoomManager(dataFolder, key);
    return manager != nullptr;
}

void RoomManager::deleteInstance()
{
    delete manager;
    manager = nullptr;
}

RoomManager::RoomManager(const String& dataFolder, HKEY key)
    : roomsFolder(dataFolder.concatText(L"Rooms")), backupFolder(dataFolder.concatText(L"Room Backup")),
      registryKey(key)
{
    for (int i = 0; i < specialFolderCount; ++i)
        specialFolders[i] = ItemIDList::fromPath(String(specialFolderTable[i].parsingName));
    FileSystem::createFolder(roomsFolder);
    FileSystem::createFolder(backupFolder);
}

RoomManager::~RoomManager()
{
    for (ItemIDList& list : specialFolders)
        list.clear();
    rooms.clear(true);
}

void RoomManager::shutdown()
{
    saveActiveRooms();
    rooms.clear(true);
}

int RoomManager::saveActiveRooms()
{
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next)
        if (node->element->getSettings()->active)
            node->element->saveSettings();
    return 1;
}

Room* RoomManager::findRoomByFolder(const String& path)
{
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next)
        if (stringsEqual(node->element->getSettings()->folder, path))
            return node->element;
    return nullptr;
}

const ItemIDList& RoomManager::getSpecialFolder(int32_t kind) const
{
    return specialFolders[tableIndexOf(kind)];
}

String RoomManager::getSpecialFolderPath(int32_t kind) const
{
    if (kind == 1 || kind == 2)
        return String();
    wchar_t buffer[MAX_PATH];
    return String(getSpecialFolder(kind).getDisplayName(buffer, SHGDN_NORMAL));
}

wchar_t* RoomManager::getDesktopPath(wchar_t* buffer) const
{
    buffer[0] = 0;
    ShellFolder desktop;
    desktop.displayNameOf(ItemIDList(), SHGDN_FORPARSING, buffer);
    return buffer;
}

int32_t RoomManager::classifyFolder(const ItemIDList& itemList) const
{
    SHDESCRIPTIONID description = {};
    if (FAILED(itemList.getDescriptionId(description)) || IsEqualGUID(description.clsid, controlPanelHome))
        return 0;
    switch (description.dwDescriptionId) {
    case SHDID_ROOT_REGITEM:
        for (int32_t kind : rootItemOrder)
            if (ItemIDList::isEqual(itemList, getSpecialFolder(kind)))
                return kind == 2048 || kind == 4096 ? 256 : kind;
        return 0;
    case SHDID_FS_FILE: return 2;
    case SHDID_FS_DIRECTORY: return 1;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: return 8192;
    case 13: case 14: case 15: case 16: case 17: return 16384;
    case 20: return 32768;
    default: return 0;
    }
}
