// The rename dialog on the program's own targets, opened by the window's command table: the
// shown room, a room that is not built whose new name reaches its room file and registry copy
// with its records kept (also when the room settings dialog renames it), and a decoration
// package whose new title reaches its file, with names the title rule refuses leaving the file
// as it was, and the stored records of a room that is not shown.
#include "DialogsFixture.h"
#include "PackageFiles.h"

#include "dialogs/Dialog.h"
#include "dialogs/Rename.h"
#include "dialogs/RoomSettingsDialog.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"
#include "shell/Window.h"

#include "resources/SettingsDialogResources.h"
#include "resources/SmallDialogResources.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const int renameRoomCommand = 30005;
const int renamePackageCommand = 30010;

HWND renameWindow()
{
    Template* rename = dialog->getKind(Dialog::renameKind);
    return rename ? rename->hwnd : nullptr;
}

// Types the name into the open dialog and presses OK.
void confirm(const wchar_t* name)
{
    ASSERT_NE(nullptr, renameWindow());
    SetDlgItemTextW(renameWindow(), IDC_RENAME_NAME, name);
    SendMessageW(renameWindow(), WM_COMMAND, IDOK, 0);
    dialog->update();
}

// The room name the room file holds (registry copy first unless fromFile).
std::wstring storedName(Room* room, bool fromFile)
{
    Room::Settings stored(nullptr, room->getFileName());
    stored.readHeader(fromFile);
    return stored.name.getText();
}

// The number of entity records the room file holds.
int storedRecords(Room* room)
{
    Room::Settings stored(nullptr, room->getFileName());
    stored.load(true);
    return *stored.entityRecords.getCountRef();
}

bool exists(const String& path)
{
    return GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
}

// A decoration manager of the test's own for as long as it lives, with the room-light package
// that every stored room needs.
class TestDecorations
{
public:
    TestDecorations() : saved(decoManager)
    {
        CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
        decoManager = nullptr;
        manager = new DecoManager(temp.path());
        PackageFile lamp = PackageFile::typical();
        lamp.record(3) = Bytes().str("RoomLight");
        writeBytes(manager->getPath(String(L"ModernLamp")), lamp.bytes());
        manager->loadAll();
    }
    ~TestDecorations()
    {
        delete manager;
        decoManager = saved;
        // A rescan with the rooms' hooks gave the program's icon managers this manager's
        // packages: they take the program's again before a later test places an icon.
        if (roomManager && roomManager->getDecorationHooks())
            roomManager->getDecorationHooks()->reloadStylePackages();
    }

    TempFolder temp;
    DecoManager* saved;
    DecoManager* manager;
};

class RenameTargets : public ::testing::Test
{
protected:
    void TearDown() override
    {
        dialog->closeAll();
        dialog->update();
    }

    // The command with the menu context's room or package, as the menu bar's right-click
    // sets it.
    static void runCommand(int id, Room* room, BasePackage* package)
    {
        Window::MenuContext& context = firstWindow()->getMenuContext();
        context.clear();
        context.room = room;
        context.decorationPackage = package;
        firstWindow()->onCommand(id);
    }
};

} // namespace

TEST_F(RenameTargets, TheShownRoomsCommandOpensTheDialogOnItAndTakesTheName)
{
    Room* room = firstWindow()->getRoom();
    ASSERT_NE(nullptr, room);
    const String before = room->getSettings()->name;
    runCommand(renameRoomCommand, room, nullptr);
    ASSERT_NE(nullptr, renameWindow());
    EXPECT_EQ(L"Rename room", windowText(renameWindow()));
    EXPECT_EQ(L"New name of the room:", windowText(GetDlgItem(renameWindow(), IDC_RENAME_PROMPT)));
    EXPECT_EQ(before.getText(), windowText(GetDlgItem(renameWindow(), IDC_RENAME_NAME)));
    EXPECT_EQ(nullptr, firstWindow()->getMenuContext().room) << "the command clears the context";

    confirm(L"Living room");
    EXPECT_STREQ(L"Living room", room->getSettings()->name.getText());

    runCommand(renameRoomCommand, room, nullptr);
    EXPECT_EQ(L"Living room", windowText(GetDlgItem(renameWindow(), IDC_RENAME_NAME)));
    confirm(before.getText());
    EXPECT_STREQ(before.getText(), room->getSettings()->name.getText());
}

TEST_F(RenameTargets, ARoomThatIsNotShownIsRenamedInItsFileWithItsRecordsKept)
{
    TestDecorations decorations;
    Room* quiet = roomManager->createRoom(String(firstMonitor), String(L"Quiet room"), String(), String(), false,
                                          false, false);
    ASSERT_NE(nullptr, quiet);
    ASSERT_NE(quiet, firstWindow()->getRoom());
    // A room the window does not show, as the room manager sets it up.
    quiet->setup(String(firstMonitor), String(L"Quiet room"), String(), String(), 0, false);
    const int records = storedRecords(quiet);
    ASSERT_GE(records, int(Room::Settings::roomLightCount));

    runCommand(renameRoomCommand, quiet, nullptr);
    EXPECT_EQ(L"Quiet room", windowText(GetDlgItem(renameWindow(), IDC_RENAME_NAME)));
    confirm(L"Study");
    EXPECT_STREQ(L"Study", quiet->getSettings()->name.getText());
    EXPECT_EQ(L"Study", storedName(quiet, true));
    EXPECT_EQ(L"Study", storedName(quiet, false));
    EXPECT_EQ(records, storedRecords(quiet));
    EXPECT_EQ(0, *quiet->getSettings()->entityRecords.getCountRef()) << "the records read for the write go again";

    roomManager->deleteRoom(firstWindow(), quiet, true, false);
}

TEST_F(RenameTargets, TheRoomSettingsOfARoomThatIsNotShownReachItsFileWithItsRecordsKept)
{
    TestDecorations decorations;
    Room* quiet = roomManager->createRoom(String(firstMonitor), String(L"Quiet room"), String(), String(), false,
                                          false, false);
    ASSERT_NE(nullptr, quiet);
    ASSERT_NE(quiet, firstWindow()->getRoom());
    // On a folder that exists: the dialog takes nothing over for a missing one.
    quiet->setup(String(firstMonitor), String(L"Quiet room"), decorations.temp.path(), String(), 0, false);
    const int records = storedRecords(quiet);
    ASSERT_GE(records, int(Room::Settings::roomLightCount));

    dialog->openRoomSettings(firstWindow(), quiet);
    Dialog::RoomSettings* settings = dialog->getRoomSettings();
    ASSERT_TRUE(settings && settings->pageCount > 0);
    HWND general = settings->pages[0];
    EXPECT_EQ(L"Quiet room", windowText(GetDlgItem(general, IDC_ROOM_NAME)));
    SetDlgItemTextW(general, IDC_ROOM_NAME, L"Study");
    SendDlgItemMessageW(general, IDC_SHUFFLE_ACTIVATE, BM_SETCHECK, BST_CHECKED, 0);
    SetDlgItemTextW(general, IDC_SHUFFLE_WAIT, L"42");
    SendMessageW(GetDlgItem(settings->hwnd, IDOK), BM_CLICK, 0, 0);
    dialog->update();

    EXPECT_STREQ(L"Study", quiet->getSettings()->name.getText());
    EXPECT_EQ(L"Study", storedName(quiet, true));
    EXPECT_EQ(L"Study", storedName(quiet, false));
    Room::Settings stored(nullptr, quiet->getFileName());
    stored.load(true);
    EXPECT_EQ(1, stored.designRotation);
    EXPECT_EQ(42, stored.designInterval);
    EXPECT_EQ(records, *stored.entityRecords.getCountRef());
    EXPECT_EQ(0, *quiet->getSettings()->entityRecords.getCountRef()) << "the records read for the write go again";

    roomManager->deleteRoom(firstWindow(), quiet, true, false);
}

TEST_F(RenameTargets, ADecorationPackageTakesTheTitleRuleAndItsNewTitleReachesItsFile)
{
    TestDecorations decorations;
    DecoManager* manager = decorations.manager;
    const String oldPath = manager->getPath(String(L"Old lamp"));
    ASSERT_TRUE(writeBytes(oldPath, PackageFile::typical().bytes()));
    const std::vector<uint8_t> original = readBytes(oldPath);
    manager->rescan();
    DecoManager::Package* package = manager->getPackage(String(L"Old lamp"), DecoManager::categoryNone);
    ASSERT_NE(nullptr, package);

    // Names the title rule refuses leave file and name as they were.
    for (const wchar_t* refused : {L"a/b", L"..", L"back\\slash", L"", L"con"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(refused)));
        runCommand(renamePackageCommand, nullptr, package);
        ASSERT_NE(nullptr, renameWindow());
        EXPECT_EQ(L"Old lamp", windowText(GetDlgItem(renameWindow(), IDC_RENAME_NAME)));
        confirm(refused);
        EXPECT_STREQ(L"Old lamp", package->getName().getText());
        EXPECT_EQ(original, readBytes(oldPath));
    }

    runCommand(renamePackageCommand, nullptr, package);
    EXPECT_EQ(L"Rename decoration", windowText(renameWindow()));
    confirm(L"New lamp");
    EXPECT_STREQ(L"New lamp", package->getName().getText());
    const String newPath = manager->getPath(String(L"New lamp"));
    EXPECT_STREQ(newPath.getText(), package->getPath().getText());
    EXPECT_FALSE(exists(oldPath));
    EXPECT_EQ(original, readBytes(newPath)) << "the file moved whole";
    // A rescan finds the package under its new title.
    manager->rescan();
    EXPECT_EQ(package, manager->getPackage(String(L"New lamp"), DecoManager::categoryNone));
}

TEST_F(RenameTargets, ARenamedPackagesNewTitleReachesTheRecordsOfARoomThatIsNotShown)
{
    TestDecorations decorations;
    ASSERT_TRUE(roomManager && roomManager->getDecorationHooks());
    DecoManager* manager = decorations.manager;
    manager->setRoomHooks(roomManager->getDecorationHooks());
    ASSERT_TRUE(writeBytes(manager->getPath(String(L"Old lamp")), PackageFile::typical().bytes()));
    manager->rescan();
    DecoManager::Package* package = manager->getPackage(String(L"Old lamp"), DecoManager::categoryNone);
    ASSERT_NE(nullptr, package);
    Room* quiet = roomManager->createRoom(String(firstMonitor), String(L"Quiet room"), String(), String(), false,
                                          false, false);
    ASSERT_NE(nullptr, quiet);
    quiet->setup(String(firstMonitor), String(L"Quiet room"), String(), String(), 0, false);
    // Two decorations of the package placed in it, one stored in other letters' case, and one of
    // another package.
    Room::Settings* settings = quiet->getSettings();
    settings->load(false);
    for (const wchar_t* name : {L"Old lamp", L"OLD LAMP", L"Old lamps"}) {
        BaseEntityData* record = new BaseEntityData;
        record->name = String(name);
        record->category = String(L"Lamp");
        settings->entityRecords.append(record);
    }
    settings->save(false);
    settings->entityRecords.clear(true);
    const int records = storedRecords(quiet);

    runCommand(renamePackageCommand, nullptr, package);
    confirm(L"New lamp");
    ASSERT_STREQ(L"New lamp", package->getName().getText());

    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "room file" : "registry copy");
        Room::Settings stored(nullptr, quiet->getFileName());
        stored.load(fromFile);
        EXPECT_EQ(records, *stored.entityRecords.getCountRef());
        std::vector<std::wstring> names;
        for (SCList<BaseEntityData>::Node* n = stored.entityRecords.getHead(); n; n = n->next)
            if (_wcsnicmp(n->element->name.getText(), L"old lamp", 8) == 0 ||
                _wcsnicmp(n->element->name.getText(), L"new lamp", 8) == 0)
                names.push_back(n->element->name.getText());
        EXPECT_EQ((std::vector<std::wstring>{L"New lamp", L"New lamp", L"Old lamps"}), names);
    }
    EXPECT_EQ(0, *settings->entityRecords.getCountRef()) << "the records read for the write go again";

    manager->setRoomHooks(nullptr);
    roomManager->deleteRoom(firstWindow(), quiet, true, false);
}
