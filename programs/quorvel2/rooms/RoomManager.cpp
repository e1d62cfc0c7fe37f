// The room manager: its folders, lookups and the shell's special folders.
#include "rooms/RoomManager.h"

#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomHost.h"
#include "rooms/RoomSettings.h"

#include "base/Modal.h"
#include "base/ProgramHost.h"
#include "core/Directory.h"
#include "core/FileSystem.h"
#include "items/FolderManager.h"
#include "platform/Multimonitor.h"
#include "platform/ShellFolder.h"
#include "platform/Window.h"

#include <new>

// Keeps the list of rooms, each tied to a .room file, and tells which kind of shell folder an item
// is. loadRooms brings back and repairs the files, builds the list, settles which room is active
// under a window name and then asks RoomHost for windows. createRoom, moveRoom and deleteRoom keep
// list, settings, files and windows in step, and their order of steps matters because a window may
// still be using a room. The constructor also installs callbacks for cameras, decorations and
// folder models, and the last of these comes back through the global pointer.
RoomManager* roomManager = nullptr;

namespace {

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

// Distinct window names, each with a count; full names, at most nameTableSize of them.
struct NameTable
{
    String names[RoomManager::nameTableSize];
    int32_t counts[RoomManager::nameTableSize] = {};
    // Only the entries below used are valid.
    int32_t used = 0;

    // Index of name, or -1.
    int32_t find(const String& name) const
    {
        for (int32_t i = 0; i < used; ++i)
            if (stringsEqual(names[i], name))
                return i;
        return -1;
    }
    // Index of name, added with count 0 while there is room; -1 when the table is full.
    int32_t add(const String& name)
    {
        int32_t index = find(name);
        // In a full table index is still -1 from find, so one return serves both the found and the
        // full case.
        if (index >= 0 || used == RoomManager::nameTableSize)
            return index;
        names[used] = name;
        counts[used] = 0;
        return used++;
    }
};

bool listsFile(Directory& folder, const String& name)
{
    for (SCList<FileInfo>::Node* node = folder.getFiles().getHead(); node; node = node->next)
        if (stringsEqual(node->element->name, name))
            return true;
    return false;
}

// A new camera preset is stored at once.
void saveRoomFile(Room* room)
{
    room->saveSettings();
}

// The folder models' item kinds come from the program's room manager.
int classifyItem(const ItemIDList& absolute, const ShellFolder* parent)
{
    // The callback is installed by the constructor, so it can run while the global pointer is
    // still null; the item then has no kind.
    return roomManager ? roomManager->classifyFolder(absolute, parent) : 0;
}

// Gives a valid index for any kind, so getSpecialFolder can use it unchecked. A kind outside the
// table, such as 3, gives index 0.
int tableIndexOf(int32_t kind)
{
    for (int i = 0; i < RoomManager::specialFolderCount; ++i)
        if (specialFolderTable[i].kind == kind)
            return i;
    return 0;
}

} // namespace

RoomManager::RoomManager()
    : RoomManager(ProgramHost::instance->getAppDataFolder(), ProgramHost::instance->getRegistryKey())
{
}

RoomManager::RoomManager(const String& dataFolder, HKEY key)
    : roomsFolder(dataFolder.concatText(L"Rooms")), backupFolder(dataFolder.concatText(L"Room Backup")),
      registryKey(key)
{
    // The item lists are filled before classifyItem is installed below, because classifyFolder
    // compares against them.
    for (int i = 0; i < specialFolderCount; ++i)
        specialFolders[i] = ItemIDList::fromPath(String(specialFolderTable[i].parsingName));
    Room::Camera::saveRoomFile = saveRoomFile;
    decorationHooks = makeDecorationHooks(this);
    // Hooks that someone else has already set are left in place; the destructor likewise takes
    // back only its own.
    if (decoManager && !decoManager->getRoomHooks())
        decoManager->setRoomHooks(decorationHooks);
    FolderManager::classifyFolder = classifyItem;
    FileSystem::createFolder(roomsFolder);
    FileSystem::createFolder(backupFolder);
}

RoomManager::~RoomManager()
{
    for (ItemIDList& list : specialFolders)
        list.clear();
    rooms.clear(true);
    // The decoration manager must let go of the hooks before they are deleted, or it would keep a
    // dangling pointer.
    if (decoManager && decoManager->getRoomHooks() == decorationHooks)
        decoManager->setRoomHooks(nullptr);
    delete decorationHooks;
}

// The destructor clears the list without calling saveActiveRooms, so the saving has to happen
// here, while the rooms still exist.
void RoomManager::shutdown()
{
    saveActiveRooms();
    rooms.clear(true);
}

// Inactive rooms are skipped. The result is 1 in every case and says nothing about a failed save.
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
    // classifyFolder gives 1 and 2 to plain directories and files, which have no table entry;
    // without this test they would get the name of entry 0.
    if (kind == 1 || kind == 2)
        return String();
    wchar_t buffer[MAX_PATH];
    return String(getSpecialFolder(kind).getDisplayName(buffer, SHGDN_NORMAL));
}

// The buffer needs room for MAX_PATH characters. It starts as an empty text in case the lookup
// writes nothing, and the empty item list stands for the desktop itself.
wchar_t* RoomManager::getDesktopPath(wchar_t* buffer) const
{
    buffer[0] = 0;
    ShellFolder desktop;
    desktop.displayNameOf(ItemIDList(), SHGDN_FORPARSING, buffer);
    return buffer;
}

int32_t RoomManager::classifyFolder(const ItemIDList& itemList, const ShellFolder* parent) const
{
    SHDESCRIPTIONID description = {};
    // An item without a description gets 0, the same answer as an item of no known kind.
    if (FAILED(itemList.getDescriptionId(description, parent)) || IsEqualGUID(description.clsid, controlPanelHome))
        return 0;
    switch (description.dwDescriptionId) {
    case SHDID_ROOT_REGITEM:
        // The description only says that this is a root item, so it is compared with the stored
        // lists in turn. A match with entry 2048 returns 256; a root item that matches none
        // returns 0.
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

bool RoomManager::createWindow(Room* room)
{
    return RoomHost::instance->createWindowForRoom(room);
}

Window* RoomManager::findWindow(const String& windowName)
{
    return RoomHost::instance->findWindow(windowName);
}

// Compares pointers without reading the room, so it may be asked about a room that has already
// been deleted.
bool RoomManager::isListed(const Room* room) const
{
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next)
        if (node->element == room)
            return true;
    return false;
}

// Counts active and inactive rooms alike, since a room belongs to a window by its window name.
// Only the first count entries of the array are meaningful; when no slot can be had, the rooms
// found so far are returned.
int RoomManager::getRoomsOfWindow(DynArray<Room*>& array, Window* window)
{
    if (!window)
        return 0;
    int count = 0;
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next) {
        if (findWindow(node->element->getSettings()->windowName) != window)
            continue;
        Room** slot = array.at(count);
        if (!slot)
            break;
        *slot = node->element;
        ++count;
    }
    return count;
}

int RoomManager::loadRooms()
{
    {
        Directory listed(roomsFolder, false);
        Directory backups(backupFolder, false);
        for (SCList<FileInfo>::Node* node = backups.getFiles().getHead(); node; node = node->next) {
            const String& name = node->element->name;
            // A room file found only in the backup folder returns to the rooms folder. When both
            // folders have the name, the one in the rooms folder stays in use.
            if (name.hasExtension(L"room") && !listsFile(listed, name))
                FileSystem::moveFile(backupFolder.concatText(L"\\").concatString(name),
                                     roomsFolder.concatText(L"\\").concatString(name));
        }
    }
    {
        // A damaged room file gives way to an intact copy and is kept aside.
        Directory listed(roomsFolder, false);
        for (SCList<FileInfo>::Node* node = listed.getFiles().getHead(); node; node = node->next)
            if (node->element->name.hasExtension(L"room"))
                Room::Settings::repairFile(node->element->name);
    }

    // Counts the active rooms for each window name, which the pass after loading uses to correct
    // them.
    NameTable windows;
    // The folder is listed again because the repairs above may have changed its files.
    Directory listed(roomsFolder, false);
    for (SCList<FileInfo>::Node* node = listed.getFiles().getHead(); node; node = node->next) {
        if (!node->element->name.hasExtension(L"room"))
            continue;
        Room* room = new (std::nothrow) Room(node->element->name, 0);
        if (!room)
            continue;
        Room::Settings* settings = room->getSettings();
        // append comes last in the test, so a room that fails any part of it is not in the list
        // and can be deleted here.
        if (!settings->isValid() || !settings->folderExists() || !rooms.append(room)) {
            delete room;
            continue;
        }
        int32_t index = windows.find(settings->windowName);
        if (index < 0) {
            index = windows.add(settings->windowName);
            // With the table full the name goes uncounted, and the correction below leaves its
            // rooms as they were stored.
            if (index >= 0)
                windows.counts[index] = settings->active ? 1 : 0;
        } else if (settings->active) {
            ++windows.counts[index];
        }
    }

    // Leaves one active room under each counted name. Rooms stored as 0, 1, 1 have count 2 and
    // become 0, 1, 0; rooms stored as 0, 0 have count 0 and become 1, 0.
    for (int32_t i = 0; i < windows.used; ++i) {
        bool kept = false;
        for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next) {
            Room::Settings* settings = node->element->getSettings();
            if (!stringsEqual(settings->windowName, windows.names[i]))
                continue;
            if (windows.counts[i] == 0) {
                settings->active = 1;
                break;
            }
            if (settings->active) {
                if (kept)
                    settings->active = 0;
                kept = true;
            }
        }
    }

    // Names whose window could not be made, each held once however many rooms share it; the counts
    // are not used here.
    NameTable missing;
    for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next)
        if (node->element->getSettings()->active && !createWindow(node->element))
            missing.add(node->element->getSettings()->windowName);

    if (missing.used > 0) {
        Window* primary = RoomHost::instance->getPrimaryWindow();
        WinShell::Window popup;
        if (primary)
            RoomHost::instance->coverWithPopup(primary, popup);
        int answer = Modal::messageBoxKeys(primary ? popup.getHandle() : nullptr, L"MoveRoomsCT", L"MoveRoomsHL",
                                           MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            for (int32_t i = 0; i < missing.used; ++i) {
                for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next) {
                    Room* room = node->element;
                    Room::Settings* settings = room->getSettings();
                    if (!stringsEqual(settings->windowName, missing.names[i]))
                        continue;
                    // The primary window has a room of its own to show, so rooms moved to it
                    // become inactive.
                    if (primary) {
                        settings->windowName = RoomHost::instance->getName(primary);
                        settings->active = 0;
                        settings->rewriteWindowName();
                        continue;
                    }
                    // Without a primary window the room gets the primary monitor's name and a
                    // window is made for it. Once that works, primary is set and the remaining
                    // rooms take the branch above.
                    settings->windowName = WinShell::Multimonitor::instance().getPrimary().deviceName;
                    settings->rewriteWindowName();
                    createWindow(room);
                    primary = RoomHost::instance->getPrimaryWindow();
                    if (!primary)
                        return 0;
                }
            }
        }
    }

    // Also reached when files exist but none gave a usable room. The empty folder argument makes
    // createRoom use the desktop.
    if (getRoomCount() == 0 &&
        !createRoom(String(WinShell::Multimonitor::instance().getPrimary().deviceName), String(L"Desktop"), String(),
                    String(), true, true, true))
        return 0;
    return 1;
}

// The manager's list owns the returned room; null means that it could not be allocated or listed.
// With show false, setup is not called and no window is touched.
Room* RoomManager::createRoom(const String& windowName, const String& name, const String& folder,
                              const String& designName, bool show, bool addLetterBin, bool addWebSearchTray)
{
    // A name no room uses and no stored file has, so that no room file is overwritten.
    String fileName;
    for (;;) {
        String random;
        random.makeRandom(10);
        fileName.format(L"%s.room", random.getText());
        // Both folders count, since loadRooms moves backups into the rooms folder. The listed
        // rooms are checked as well, which covers a room with no file on disk.
        bool taken = FileSystem::pathExists(roomsFolder.concatText(L"\\").concatString(fileName)) ||
                     FileSystem::pathExists(backupFolder.concatText(L"\\").concatString(fileName));
        for (SCList<Room>::Node* node = rooms.getHead(); node && !taken; node = node->next)
            taken = stringsEqual(node->element->getFileName(), fileName);
        if (!taken)
            break;
    }
    // Remembered before roomFolder gets the real path, because the extra desktop items below
    // depend on it.
    bool desktopRoom = folder.isEmpty();
    String roomFolder = folder;
    if (desktopRoom) {
        wchar_t desktop[MAX_PATH];
        roomFolder = getDesktopPath(desktop);
    }
    Room* room = new (std::nothrow) Room(fileName, 1);
    if (!room)
        return nullptr;
    Room::Settings* settings = room->getSettings();
    if (addLetterBin)
        settings->addLetterBin();
    if (addWebSearchTray)
        settings->addWebSearchTray();
    if (desktopRoom) {
        settings->addWallpaperFrame();
        settings->addPictureFrame();
        settings->addWebLink();
    }
    // Listed before any window is involved, so a failure can still be undone by deleting the room.
    if (!rooms.append(room)) {
        delete room;
        return nullptr;
    }
    if (show) {
        // An existing window changes over to the room. Otherwise setup has to come first, because
        // it gives the room the window name that createWindow goes by.
        if (Window* window = findWindow(windowName)) {
            room->setup(windowName, name, roomFolder, designName, 0, false);
            RoomHost::instance->changeRoom(window, room, true, false);
        } else {
            room->setup(windowName, name, roomFolder, designName, 1, false);
            createWindow(room);
        }
    }
    return room;
}

// count includes the given room, so 2 means one other. A null window gives count 0 and null.
Room* RoomManager::firstOtherRoom(Window* window, const Room* room, int& count)
{
    DynArray<Room*> windowRooms(8);
    count = getRoomsOfWindow(windowRooms, window);
    for (int i = 0; i < count; ++i)
        if (*windowRooms.at(i) != room)
            return *windowRooms.at(i);
    return nullptr;
}

int RoomManager::moveRoom(Room* room, const String& windowName)
{
    if (!room || stringsEqual(room->getSettings()->windowName, windowName))
        return 0;
    Room::Settings* settings = room->getSettings();
    // Both windows and the old count are taken before windowName changes; afterwards the old
    // window could no longer be found through the settings.
    Window* oldWindow = findWindow(settings->windowName);
    Window* newWindow = findWindow(windowName);
    int oldCount = 0;
    Room* other = firstOtherRoom(oldWindow, room, oldCount);
    const bool active = settings->active != 0;
    // A window already switching cannot take another switch; nothing has changed yet.
    if ((oldWindow && oldCount >= 2 && active && RoomHost::instance->isSwitching(oldWindow)) ||
        (newWindow && active && RoomHost::instance->isSwitching(newWindow)))
        return 0;
    // A shown room takes its latest state along.
    if (oldWindow && room->getWindow() == oldWindow)
        settings->save(true);
    // A window left without rooms is emptied now and removed at the end. One with others fades to
    // the first of them if the moved room was active; the two false arguments keep the moved room
    // from being released or deleted by that change.
    if (oldWindow) {
        if (oldCount < 2)
            RoomHost::instance->setRoom(oldWindow, nullptr);
        else if (active && other)
            RoomHost::instance->changeRoom(oldWindow, other, false, false);
    }
    settings->windowName = windowName;
    // The new name is stored before load takes the settings in again, and the room has let go of
    // its old window by then.
    settings->rewriteWindowName();
    room->release();
    room->setWindow(nullptr);
    settings->load(false);
    if (newWindow) {
        // An inactive room only changes its name here; the window goes on showing what it showed.
        if (active)
            RoomHost::instance->changeRoom(newWindow, room, true, false);
        settings->save(false);
    } else {
        if (!createWindow(room))
            return 0;
        // The window was made for this room, so the room becomes active even if it was not before.
        settings->active = 1;
        settings->save(true);
    }
    // oldCount was taken before the move, so 1 means that the moved room was the window's only
    // one.
    if (oldWindow && oldCount <= 1) {
        RoomHost::instance->deleteLoadingImage(oldWindow);
        RoomHost::instance->removeWindow(oldWindow);
    }
    RoomHost::instance->roomMoved(room);
    return 1;
}

// The question comes first; the files go only once the room surely leaves. With keepFiles
// a room that its window switches away from loses its files when the switch removes it.
int RoomManager::deleteRoom(Window* window, Room* room, bool dontAsk, bool keepFiles)
{
    // isListed comes before anything is read from the room, so a stale pointer ends here.
    if (!room || !isListed(room))
        return 0;
    Room::Settings* settings = room->getSettings();
    // This call only asks; a refusal leaves room, window and files as they were.
    if (!settings->deleteFiles(window, dontAsk, true))
        return 0;
    if (Window* shownBy = room->getWindow()) {
        int count = 0;
        if (Room* other = firstOtherRoom(shownBy, room, count)) {
            // The two true arguments let the window release and delete the room in the course of
            // the switch, so it is not removed from the list here. If the switch cannot start, the
            // files stay.
            if (!RoomHost::instance->changeRoom(shownBy, other, true, true))
                return 0;
            if (!keepFiles)
                settings->deleteFiles(nullptr, true, false);
        } else {
            // The last room of the last window stays.
            if (RoomHost::instance->getWindowCount() < 2)
                return 0;
            // The window goes at the start of the next frame, so room and settings are still valid
            // for the line below.
            RoomHost::instance->requestRemoveWindow(shownBy);
            settings->deleteFiles(nullptr, true, false);
        }
    } else {
        // Files first: the settings belong to the room, which is deleted with its list node below.
        settings->deleteFiles(nullptr, true, false);
        for (SCList<Room>::Node* node = rooms.getHead(); node; node = node->next) {
            if (node->element == room) {
                node->remove(true);
                break;
            }
        }
    }
    // The room may already be deleted, so its pointer is only compared. Clearing the pending
    // preview keeps it from running on a room that is gone.
    if (RoomHost::instance->getScheduledRoom() == room)
        RoomHost::instance->scheduleRoomAction(nullptr, 0);
    return 1;
}
