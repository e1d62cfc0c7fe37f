// The room manager on folders of its own: loading at start-up with its questions, new rooms'
// file names, deleting rooms, and the special folders.
#include "RoomsFixture.h"

#include "core/FileSystem.h"
#include "platform/Multimonitor.h"
#include "platform/Modal.h"

#include <stdlib.h>

namespace {

// Stored rooms that carry this name belong to the one monitor that SetUp enters.
const wchar_t primaryMonitor[] = L"\\\\.\\TESTDISPLAY1";

// The reply and the count live outside the fixture because the replacement message box is a plain
// function without access to it. SetUp resets both before each test.
int answer = IDNO;
int questions = 0;

// Takes the place of the real message box, so that no test waits for a user. It checks that the
// caller asks a yes or no question, counts the call and returns the reply set by the test.
int WINAPI answerQuestion(HWND, LPCWSTR, LPCWSTR, UINT type)
{
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), type);
    ++questions;
    return answer;
}

// Gives each test a monitor list with one known entry and a message box that answers by itself.
// Both are global state, so TearDown puts the message box back and empties the list before the
// base class cleans up.
class RoomManagerTest : public RoomsTest
{
protected:
    void SetUp() override
    {
        RoomsTest::SetUp();
        // One primary monitor of a name the tests know.
        WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
        WinShell::Multimonitor::Monitor* monitor = monitors.monitors.at(0);
        ASSERT_NE(nullptr, monitor);
        wcscpy(monitor->deviceName, primaryMonitor);
        monitor->primary = 1;
        // No real monitor is behind this handle; it only has to differ from null.
        monitor->hMonitor = reinterpret_cast<HMONITOR>(1);
        // Only the first entry counts from here on, whatever the machine's real monitors are.
        monitors.count = 1;
        savedMessageBox = Modal::messageBoxFunction;
        Modal::messageBoxFunction = answerQuestion;
        questions = 0;
        answer = IDNO;
    }
    void TearDown() override
    {
        Modal::messageBoxFunction = savedMessageBox;
        WinShell::Multimonitor::instance().count = 0;
        RoomsTest::TearDown();
    }

    // Searches by the room's name, not its file name, and returns the first match or null. The
    // room still belongs to the manager.
    Room* find(const wchar_t* name)
    {
        for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
            if (stringsEqual(node->element->getSettings()->name, String(name)))
                return node->element;
        return nullptr;
    }
    // Returns -1 for a room that was not loaded, so that an absent room cannot pass for an
    // inactive one, which gives 0.
    int32_t activeOf(const wchar_t* name)
    {
        Room* room = find(name);
        return room ? room->getSettings()->active : -1;
    }

    Modal::MessageBoxFunction savedMessageBox = nullptr;
};

} // namespace

TEST_F(RoomManagerTest, FirstStartCreatesTheDesktopRoomOnThePrimaryMonitor)
{
    // The rooms folder is empty, so loading has to create a room by itself, and it still reports
    // success.
    EXPECT_EQ(1, roomManager->loadRooms());
    ASSERT_EQ(1, roomManager->getRoomCount());
    Room::Settings* settings = roomManager->getRooms().getHead()->element->getSettings();
    EXPECT_TRUE(stringsEqual(settings->name, String(L"Desktop")));
    EXPECT_TRUE(stringsEqual(settings->windowName, String(primaryMonitor)));
    EXPECT_EQ(1, settings->active);
    EXPECT_TRUE(settings->isDesktopFolder());
    EXPECT_NE(nullptr, settings->systemIcons);
    // The default room comes after the question about missing monitors: nothing to ask.
    EXPECT_EQ(0, questions);
}

TEST_F(RoomManagerTest, OneActiveRoomPerMonitor)
{
    // Monitor A has two active rooms, of which one must lose, and an inactive one. Monitor B has
    // none active, so one of its rooms must be made active.
    storeRoom(L"a1.room", L"\\\\.\\A", L"A1", 1);
    storeRoom(L"a2.room", L"\\\\.\\A", L"A2", 1);
    storeRoom(L"a3.room", L"\\\\.\\A", L"A3", 0);
    storeRoom(L"b1.room", L"\\\\.\\B", L"B1", 0);
    storeRoom(L"b2.room", L"\\\\.\\B", L"B2", 0);
    EXPECT_EQ(1, roomManager->loadRooms());
    EXPECT_EQ(5, roomManager->getRoomCount());

    // The first in listing order of each monitor wins.
    std::vector<std::wstring> listed = FileTestFolder::listNames(folder / L"Rooms");
    // The test takes the order from the folder instead of assuming an alphabetical one. a3 is left
    // out because it is stored inactive and does not compete with the two active rooms.
    std::wstring firstA, firstB;
    for (const std::wstring& file : listed) {
        if (firstA.empty() && (file == L"a1.room" || file == L"a2.room"))
            firstA = file;
        if (firstB.empty() && (file == L"b1.room" || file == L"b2.room"))
            firstB = file;
    }
    EXPECT_EQ(1, activeOf(firstA == L"a1.room" ? L"A1" : L"A2"));
    EXPECT_EQ(0, activeOf(firstA == L"a1.room" ? L"A2" : L"A1"));
    EXPECT_EQ(0, activeOf(L"A3"));
    EXPECT_EQ(1, activeOf(firstB == L"b1.room" ? L"B1" : L"B2"));
    EXPECT_EQ(0, activeOf(firstB == L"b1.room" ? L"B2" : L"B1"));
    // Neither monitor has a window here: one question, answered No.
    EXPECT_EQ(1, questions);
}

TEST_F(RoomManagerTest, UnusableRoomFilesStayOnDiskUnloaded)
{
    storeRoom(L"good.room", primaryMonitor, L"Good", 1);
    // A room with an empty name is stored like the others but must not be loaded.
    storeRoom(L"nameless.room", primaryMonitor, L"", 0);
    Room gone(String(L"gone.room"), 1);
    gone.getSettings()->windowName = primaryMonitor;
    gone.getSettings()->name = L"Gone";
    // This folder is never created, which is the one thing that keeps the room from loading.
    gone.getSettings()->setFolder(String((folder.getPath() + L"\\missing").c_str()));
    // Four records are the least an unforced save accepts; with fewer no file would be written and
    // the test would have nothing to load.
    for (int i = 0; i < 4; ++i)
        gone.getSettings()->entityRecords.append(makeRecord(L"ModernLamp", L"RoomLight"));
    gone.getSettings()->save(false);
    ASSERT_FALSE(FileTestFolder::readBytes(roomsPath(L"gone.room")).empty());

    EXPECT_EQ(1, roomManager->loadRooms());
    EXPECT_EQ(1, roomManager->getRoomCount());
    EXPECT_NE(nullptr, find(L"Good"));
    EXPECT_FALSE(FileTestFolder::readBytes(roomsPath(L"gone.room")).empty());
}

TEST_F(RoomManagerTest, BackupOnlyFileReturnsToTheRoomsFolder)
{
    storeRoom(L"lost.room", primaryMonitor, L"Lost", 1);
    storeRoom(L"twin.room", primaryMonitor, L"Twin", 0);
    std::vector<uint8_t> lost = FileTestFolder::readBytes(roomsPath(L"lost.room"));
    ASSERT_TRUE(FileTestFolder::writeBytes(backupPath(L"lost.room"), lost));
    // These three bytes are no valid room. They show that a backup is neither used nor touched
    // while its room file is present.
    ASSERT_TRUE(FileTestFolder::writeBytes(backupPath(L"twin.room"), {1, 2, 3}));
    // From here on the backup folder holds the only file of this room.
    DeleteFileW(roomsPath(L"lost.room").c_str());

    EXPECT_EQ(1, roomManager->loadRooms());
    EXPECT_EQ(lost, FileTestFolder::readBytes(roomsPath(L"lost.room")));
    // The file is moved, not copied: the backup is gone once the room is back in its folder.
    EXPECT_TRUE(FileTestFolder::readBytes(backupPath(L"lost.room")).empty());
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), FileTestFolder::readBytes(backupPath(L"twin.room")));
    EXPECT_NE(nullptr, find(L"Lost"));
    EXPECT_NE(nullptr, find(L"Twin"));
}

TEST_F(RoomManagerTest, RoomsOfAMissingMonitorMoveOnYesAndStayOnNo)
{
    struct Case
    {
        int answer;
        int result;
        const wchar_t* windowName;
    };
    // With Yes and no window at all the rooms go to the primary monitor, whose window cannot
    // be made here either, so loading fails as it does without a primary window.
    const Case cases[] = {{IDNO, 1, L"\\\\.\\GONE"}, {IDYES, 0, primaryMonitor}};
    for (const Case& c : cases) {
        storeRoom(L"gone.room", L"\\\\.\\GONE", L"Gone", 1);
        // Each pass stores the room anew and starts from a fresh manager, since the one before has
        // already loaded the room and, after Yes, may have moved it.
        delete roomManager;
        roomManager = new RoomManager(String((folder.getPath() + L"\\").c_str()), key);
        answer = c.answer;
        questions = 0;
        EXPECT_EQ(c.result, roomManager->loadRooms());
        // Asked once in both passes, whatever the answer.
        EXPECT_EQ(1, questions);
        ASSERT_NE(nullptr, find(L"Gone"));
        EXPECT_TRUE(stringsEqual(find(L"Gone")->getSettings()->windowName, String(c.windowName)));
        // The stored file carries the same window name.
        Room stored(String(L"gone.room"), 0);
        EXPECT_TRUE(stringsEqual(stored.getSettings()->windowName, String(c.windowName)));
    }
}

TEST_F(RoomManagerTest, NewRoomsNeverReuseAFileName)
{
    // The random names repeat after the same seed: the taken name must be passed over.
    srand(77);
    String first;
    first.makeRandom(10);
    std::wstring taken = std::wstring(first.getText()) + L".room";
    // One byte is enough: what matters is that the name exists on disk, not what the file
    // contains.
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(taken), {0}));
    // The same seed makes createRoom draw the taken name first, so it has to notice the clash and
    // draw again.
    srand(77);
    Room* room = roomManager->createRoom(String(primaryMonitor), String(L"One"), String(folder.getPath().c_str()),
                                         String(), false, false, false);
    ASSERT_NE(nullptr, room);
    EXPECT_FALSE(stringsEqual(room->getFileName(), String(taken.c_str())));
    // Now the first two names of the sequence are both in use, one by the placeholder file and one
    // by the first room.
    srand(77);
    Room* second = roomManager->createRoom(String(primaryMonitor), String(L"Two"), String(folder.getPath().c_str()),
                                           String(), false, false, false);
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(stringsEqual(second->getFileName(), room->getFileName()));
    // Ten random characters and the five of ".room".
    EXPECT_EQ(10 + 5, room->getFileName().getLength());
}

TEST_F(RoomManagerTest, DeletingARoomRemovesItsFilesAndRegistryCopy)
{
    storeRoom(L"shown.room", primaryMonitor, L"Shown", 1);
    storeRoom(L"other.room", primaryMonitor, L"Other", 0);
    ASSERT_EQ(1, roomManager->loadRooms());
    Room* shown = find(L"Shown");
    Room* other = find(L"Other");
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, other);
    // Gives this room a backup too, so that the deletion below has a file, a backup and a registry
    // copy to remove.
    other->getSettings()->backup();
    ASSERT_FALSE(FileTestFolder::readBytes(backupPath(L"other.room")).empty());

    // The only room of the only window stays.
    Window* window = reinterpret_cast<Window*>(&questions);
    // The pointer serves only as an identity to compare; there is no Window object at that
    // address. It is taken off the room again after the refused deletion.
    shown->setWindow(window);
    // A result of 0 means that nothing was deleted: the file and the registry copy checked below
    // must still be there.
    EXPECT_EQ(0, roomManager->deleteRoom(window, shown, true, false));
    shown->setWindow(nullptr);
    EXPECT_FALSE(FileTestFolder::readBytes(roomsPath(L"shown.room")).empty());
    EXPECT_FALSE(registryCopy(L"shown.room").empty());

    // The end of a room switch: the room lost its window and goes with every copy, also
    // when the deletion asked to keep the files until then.
    for (bool keepFiles : {false, true}) {
        // The room that was never shown goes first. The shown one follows as the last room of all,
        // which the manager refused to delete while it had a window.
        Room* room = keepFiles ? shown : other;
        std::wstring file = keepFiles ? L"shown.room" : L"other.room";
        // With a null window the flag to keep the files no longer holds anything back: both passes
        // must remove the file, the backup and the registry copy.
        EXPECT_EQ(1, roomManager->deleteRoom(nullptr, room, true, keepFiles));
        EXPECT_TRUE(FileTestFolder::readBytes(roomsPath(file)).empty()) << keepFiles;
        EXPECT_TRUE(FileTestFolder::readBytes(backupPath(file)).empty()) << keepFiles;
        EXPECT_TRUE(registryCopy(file).empty()) << keepFiles;
    }
    EXPECT_EQ(0, roomManager->getRoomCount());
    EXPECT_EQ(0, roomManager->deleteRoom(nullptr, other, true, false));
}

TEST_F(RoomManagerTest, SpecialFoldersAndFolderKinds)
{
    // Kinds outside the table give My Computer's list.
    for (int32_t kind : {1, 2, 8192, 3})
        EXPECT_TRUE(ItemIDList::isEqual(roomManager->getSpecialFolder(4), roomManager->getSpecialFolder(kind))) << kind;
    // My Computer is a virtual folder without a file system path, so a kind that falls back to it
    // gives an empty text.
    EXPECT_TRUE(roomManager->getSpecialFolderPath(1).isEmpty());
    EXPECT_FALSE(roomManager->getSpecialFolder(4).isEmpty());

    struct Case
    {
        const char* what;
        ItemIDList list;
        int32_t kind;
    };
    std::wstring file = folder / L"note.txt";
    // The file has to exist, because its kind is found from the item on disk.
    ASSERT_TRUE(FileTestFolder::writeBytes(file, {'x'}));
    // The expected kinds are 4 for My Computer, 1 for a folder, 2 for a file and 8192 for a drive.
    // Of these only 4 stands for a special folder above; the others fall back to it.
    const Case cases[] = {
        {"My Computer", ItemIDList::fromPath(String(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}")), 4},
        {"a folder", ItemIDList::fromPath(String(folder.getPath().c_str())), 1},
        {"a file", ItemIDList::fromPath(String(file.c_str())), 2},
        {"a drive", ItemIDList::fromPath(String(L"C:\\")), 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, roomManager->classifyFolder(c.list)) << c.what;
}

namespace {

// The state of one of the three places in which a room is stored: its file, the backup and the
// registry.
enum Copy { intact, damaged, missing };

const char* copyName(Copy copy)
{
    return copy == intact ? "intact" : copy == damaged ? "damaged" : "missing";
}

} // namespace

TEST_F(RoomManagerTest, ADamagedRoomFileGivesWayToAnIntactCopyAndIsKeptAside)
{
    // The bytes of a room named after where it is kept; damaged, its last byte differs (the
    // end tag), so that only the digest tells.
    auto roomBytes = [&](const wchar_t* name) {
        // Stores a real room to obtain valid bytes, then removes both its file and its registry
        // value, so that the scratch room cannot turn up in the cases below.
        storeRoom(L"scratch.room", primaryMonitor, name, 1);
        std::vector<uint8_t> bytes = FileTestFolder::readBytes(roomsPath(L"scratch.room"));
        DeleteFileW(roomsPath(L"scratch.room").c_str());
        RegDeleteValueW(key, L"scratch.room");
        return bytes;
    };
    // Works on its own copy of the bytes, so the intact ones stay usable. The same input always
    // gives the same damaged bytes, which lets the test compute them again when it looks at the
    // file kept aside.
    auto damage = [](std::vector<uint8_t> bytes) {
        bytes.back() ^= 1;
        return bytes;
    };
    const std::vector<uint8_t> fromFile = roomBytes(L"FromFile");
    const std::vector<uint8_t> fromBackup = roomBytes(L"FromBackup");
    const std::vector<uint8_t> fromRegistry = roomBytes(L"FromRegistry");
    ASSERT_FALSE(fromFile.empty());

    // One starting state of the three places, with the room that must come out of it.
    struct Case
    {
        Copy file, backup, registry;
        // The name of the room loaded ("Desktop": the new default room), and the bytes
        // the room file holds then (empty: none under its name).
        const wchar_t* loaded;
        std::vector<uint8_t> fileAfter;
    };
    // The rows follow one order of preference. An intact file is left as it is, even when the name
    // comes from the registry copy. A damaged file is replaced from the registry copy if that is
    // intact, otherwise from the backup. When no copy is intact, the default room appears and no
    // file remains under the old name.
    const Case cases[] = {
        {intact, intact, intact, L"FromRegistry", fromFile},
        {intact, missing, damaged, L"FromFile", fromFile},
        {damaged, intact, missing, L"FromBackup", fromBackup},
        {damaged, intact, damaged, L"FromBackup", fromBackup},
        // The registry copy holds the last save; the backup may be older.
        {damaged, intact, intact, L"FromRegistry", fromRegistry},
        {damaged, missing, intact, L"FromRegistry", fromRegistry},
        {damaged, damaged, damaged, L"Desktop", {}},
        {damaged, missing, missing, L"Desktop", {}},
        {missing, intact, missing, L"FromBackup", fromBackup},
        {missing, damaged, missing, L"Desktop", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("file ") + copyName(c.file) + ", backup " + copyName(c.backup) + ", registry " +
                     copyName(c.registry));
        // The old manager goes before its files do, and the new one is created on emptied folders.
        // Without this a file kept aside, or a default room, would carry over into the next row.
        delete roomManager;
        for (const wchar_t* sub : {L"Rooms", L"Room Backup"})
            for (const std::wstring& file : FileTestFolder::listNames(folder / sub))
                DeleteFileW((folder / sub + L"\\" + file).c_str());
        RegDeleteValueW(key, L"room.room");
        roomManager = new RoomManager(String((folder.getPath() + L"\\").c_str()), key);
        if (c.file != missing) {
            ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"room.room"), c.file == intact ? fromFile : damage(fromFile)));
        }
        if (c.backup != missing) {
            ASSERT_TRUE(
                FileTestFolder::writeBytes(backupPath(L"room.room"), c.backup == intact ? fromBackup : damage(fromBackup)));
        }
        if (c.registry != missing)
            setRegistryCopy(L"room.room", c.registry == intact ? fromRegistry : damage(fromRegistry));

        EXPECT_EQ(1, roomManager->loadRooms());
        // One room in every row, either the stored one or the default that takes its place, never
        // both.
        ASSERT_EQ(1, roomManager->getRoomCount());
        EXPECT_NE(nullptr, find(c.loaded));
        EXPECT_EQ(c.fileAfter, FileTestFolder::readBytes(roomsPath(L"room.room")));
        // A damaged backup is also kept aside when there is no room file, because it is then the
        // file that would have been used. When both are damaged, the room file's bytes are the
        // ones expected.
        if (c.file == damaged || (c.file == missing && c.backup == damaged)) {
            // Both branches produce a temporary vector; binding it to a const reference keeps it
            // alive to the end of the block.
            const std::vector<uint8_t>& wasDamaged = c.file == damaged ? damage(fromFile) : damage(fromBackup);
            EXPECT_EQ(wasDamaged, FileTestFolder::readBytes(roomsPath(L"room.room.damaged"))) << "kept aside";
        } else {
            EXPECT_TRUE(FileTestFolder::readBytes(roomsPath(L"room.room.damaged")).empty());
        }
        // The file has been restored from the backup here, so a registry copy that is absent or
        // damaged has to be written from the same bytes.
        if (c.file == damaged && c.backup == intact && c.registry != intact) {
            EXPECT_EQ(fromBackup, registryCopy(L"room.room")) << "the registry copy follows the file";
        }
        if (c.registry == damaged && c.file == intact) {
            // Nor does the full read take the damaged registry copy, and a save keeps the file.
            Room* room = find(L"FromFile");
            ASSERT_NE(nullptr, room);
            room->getSettings()->load(false);
            // Four is the number of records in the stored room. It is also the least an unforced
            // save accepts, so the save below does write, and must produce the same bytes.
            EXPECT_EQ(4, *room->getSettings()->entityRecords.getCountRef());
            room->getSettings()->save(false);
            EXPECT_EQ(fromFile, FileTestFolder::readBytes(roomsPath(L"room.room")));
        }
    }
}

TEST_F(RoomManagerTest, ADamagedFileKeptAsideNeverReplacesAnEarlierOne)
{
    storeRoom(L"room.room", primaryMonitor, L"Room", 1);
    std::vector<uint8_t> bytes = FileTestFolder::readBytes(roomsPath(L"room.room"));
    // With no registry copy and no backup there is nothing to restore from, so the repair can only
    // put the file aside.
    RegDeleteValueW(key, L"room.room");
    // An earlier damaged file already has the usual name. Its single byte makes it easy to see
    // whether it was overwritten.
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"room.room.damaged"), {1}));
    // Offset 50 lies in the part covered by the digest, which no longer matches.
    bytes[50] ^= 1;
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"room.room"), bytes));
    // False says that no usable room file is left under this name.
    EXPECT_FALSE(Room::Settings::repairFile(String(L"room.room")));
    EXPECT_EQ(std::vector<uint8_t>({1}), FileTestFolder::readBytes(roomsPath(L"room.room.damaged")));
    // The second damaged file gets a number after its name and keeps its bytes unchanged.
    EXPECT_EQ(bytes, FileTestFolder::readBytes(roomsPath(L"room.room.damaged2")));
    EXPECT_TRUE(FileTestFolder::readBytes(roomsPath(L"room.room")).empty());
}
