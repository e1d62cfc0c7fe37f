// The design a shown room wears: deleting it dresses the room in the default design (after the
// last design the room holds none, never a deleted package); renaming it renames it for the
// room; a rotating room cross-fades to a random other design when its interval is due.
#include "MenuBarFixture.h"

#include "decorations/BaseEntityData.h"
#include "decorations/Design.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"
#include "shell/WindowSwitch.h"

#include "core/FileSystem.h"
#include "FileTestFolder.h"

#include <vector>

namespace {

// Checks that a shown room follows its design through renaming, deletion and rotation, using real
// design and room managers on files in a test folder. SetUp writes two design files, loads them
// and adds the shown room to the room manager; the tests then compare the room's design pointer,
// its settings and the files on disk. Deletion goes through this function, which removes the file
// outright and leaves the recycle bin alone. The hooks are global, so TearDown puts them back.
bool deleteFile(const String& path)
{
    return DeleteFileW(path.getText()) != 0;
}

class WornDesign : public MenuBarFixture
{
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        if (IsSkipped())
            return;
        savedDelete = Design::deleteFileToRecycleBin;
        savedSave = Room::Camera::saveRoomFile;
        Design::deleteFileToRecycleBin = deleteFile;
        const String dataPath((folder.getPath() + L"\\").c_str());
        designs.reset(new Design(dataPath));
        // Building the manager must also have set the design pointer to it, since the tests rely
        // on this manager being the one in use.
        ASSERT_EQ(designs.get(), design);
        // The order matters: the folder must exist before files are saved into it, and the files
        // before loadAll looks for them.
        FileSystem::createFolder(designs->getFolder());
        for (const wchar_t* name : {L"Blue silence", L"Doomed"})
            writeDesign(name);
        designs->loadAll();
        ASSERT_EQ(2, *designs->getPackages().getCountRef());
        rooms.reset(new RoomManager(dataPath, HKEY_CURRENT_USER));
        roomManager = rooms.get();
        rooms->getRooms().append(showRoom());
    }
    void TearDown() override
    {
        Design::random = savedRandom;
        if (rooms && rooms->getRooms().getHead())
            rooms->getRooms().getHead()->remove(false);
        // Cleared before the manager is destroyed, so the global pointer does not outlive its
        // object.
        roomManager = nullptr;
        rooms.reset();
        designs.reset();
        Design::deleteFileToRecycleBin = savedDelete;
        Room::Camera::saveRoomFile = savedSave;
        MenuBarFixture::TearDown();
    }

    // A design file of mode 9 (no preset, no pictures) in the designs folder.
    void writeDesign(const wchar_t* name)
    {
        // This package is a local used only to produce the file. The manager learns of the design
        // at the next loadAll or rescan.
        Design::Package written(designs->getPath(String(name)));
        written.mode = 9;
        FileArray bytes(4096);
        ASSERT_TRUE(written.write(bytes));
        ASSERT_TRUE(bytes.saveToFile(written.getPath()));
    }
    // The position of the design in the manager's list; -1 when it is not there.
    int indexOf(const wchar_t* name)
    {
        // Counts from 0, the same numbering in which the rotation test feeds its draws to
        // Design::random.
        int i = 0;
        for (SCList<Design::Package>::Node* node = designs->getPackages().getHead(); node; node = node->next, ++i)
            if (stringsEqual(node->element->getName(), String(name)))
                return i;
        return -1;
    }

    // Declared before the managers, so it is destroyed after them.
    FileTestFolder folder;
    std::unique_ptr<Design> designs;
    std::unique_ptr<RoomManager> rooms;
    bool (*savedDelete)(const String&) = nullptr;
    void (*savedSave)(Room*) = nullptr;
    int (*savedRandom)() = Design::random;
};

TEST_F(WornDesign, RenamingItRenamesItForTheRoomThatWearsIt)
{
    Design::Package* worn = designs->find(String(L"Doomed"));
    ASSERT_NE(nullptr, worn);
    // A stored room holds its four room lights at least.
    for (int i = 0; i < Room::Settings::roomLightCount; ++i) {
        BaseEntityData* light = new BaseEntityData();
        light->name = String(L"ModernLamp");
        light->category = String(L"RoomLight");
        room->getSettings()->entityRecords.append(light);
    }
    // Puts a room file on disk first, so that the rename has a stored name to replace.
    room->getSettings()->save(false);
    ASSERT_TRUE(FileSystem::pathExists(room->getSettings()->getFilePath(false)));
    room->applyDesign(&worn->load(false), true);
    RenameInterface* target = worn;
    String current, caption, prompt;
    target->getRenameTexts(current, caption, prompt);
    EXPECT_STREQ(L"Doomed", current.getText());

    // Names the title rule refuses change nothing.
    for (const wchar_t* refused : {L"a/b", L"..", L""}) {
        target->applyRename(String(refused));
        EXPECT_STREQ(L"Doomed", worn->getName().getText());
        EXPECT_STREQ(L"Doomed", room->getSettings()->designName.getText());
    }

    target->applyRename(String(L"Kept"));
    EXPECT_STREQ(L"Kept", worn->getName().getText());
    EXPECT_TRUE(FileSystem::pathExists(designs->getPath(String(L"Kept"))));
    EXPECT_FALSE(FileSystem::pathExists(designs->getPath(String(L"Doomed"))));
    // The package is renamed in place: the room still holds the same pointer, not a new object.
    EXPECT_EQ(worn, room->getDesign());
    EXPECT_STREQ(L"Kept", room->getSettings()->designName.getText());
    // The room file names the design anew, so a restart dresses the room in it.
    Room::Settings stored(nullptr, room->getFileName());
    // Reads the file into separate settings, so the name checked next comes from disk and not from
    // the room's memory.
    stored.load(true);
    EXPECT_STREQ(L"Kept", stored.designName.getText());
    designs->rescan();
    // The rescan has to match the renamed file to the package already held; a fresh package would
    // leave the room with a stale pointer.
    EXPECT_EQ(worn, designs->find(stored.designName));
}

std::vector<int> draws;
size_t drawn = 0;
int nextDraw()
{
    // Goes round the list: draws of 0 and 2 give 0, 2, 0 and so on. The list must not be empty, or
    // the remainder divides by zero. The counter also tells how many draws were made.
    return draws[drawn++ % draws.size()];
}

TEST_F(WornDesign, DeletingItDressesTheRoomInTheDefaultThenInNone)
{
    Design::Package* doomed = designs->find(String(L"Doomed"));
    ASSERT_NE(nullptr, doomed);
    room->applyDesign(&doomed->load(false), true);
    ASSERT_EQ(doomed, room->getDesign());

    ASSERT_TRUE(designs->deleteDesign(doomed));
    Design::Package* fallback = designs->find(String(Design::defaultName));
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(fallback, room->getDesign());
    // The test never loads the fallback itself, so dressing the room has to leave it loaded.
    EXPECT_TRUE(fallback->isLoaded());
    EXPECT_STREQ(Design::defaultName, room->getSettings()->designName.getText());

    ASSERT_TRUE(designs->deleteDesign(fallback));
    EXPECT_EQ(0, *designs->getPackages().getCountRef());
    EXPECT_EQ(nullptr, room->getDesign()) << "no deleted package stays worn";
}

TEST_F(WornDesign, ADueRotationCrossFadesToARandomDesignOtherThanTheWornOne)
{
    writeDesign(L"Third");
    designs->rescan();
    ASSERT_EQ(3, *designs->getPackages().getCountRef());
    Design::Package* blue = designs->find(String(Design::defaultName));
    room->applyDesign(&blue->load(false), true);
    room->getSettings()->designRotation = 1;
    room->setDesignInterval(1);
    // The first draw names the design already worn, the second a different one, so both outcomes
    // are met in a fixed order.
    draws = {indexOf(Design::defaultName), indexOf(L"Third")};
    drawn = 0;
    Design::random = nextDraw;

    room->update(0, 1);
    EXPECT_FALSE(window->isSwitching()) << "the first update only schedules";
    // Just over the interval of one second set above, so the change is due at the next update.
    Sleep(1100);
    room->update(0, 1);
    EXPECT_FALSE(window->isSwitching()) << "the worn design drawn again: a later try";
    // The change after this one is an hour away.
    room->getSettings()->designInterval = 3600;
    // No second wait is needed: the draw of the worn design left the change due, and this update
    // draws Third.
    room->update(0, 1);
    ASSERT_TRUE(window->isSwitching());
    Window::Switch* running = window->getSwitch();
    int steps = 0;
    // The limit of 100 ends the loop if the switch never finishes. The steps here do the real
    // loading and applying.
    while (running->step() && steps < 100)
        ++steps;
    EXPECT_EQ(designs->find(String(L"Third")), room->getDesign());
    EXPECT_STREQ(L"Third", room->getSettings()->designName.getText());
    room->update(0, 1);
    // One draw hit the worn design and one hit Third; a third draw would mean the new interval was
    // ignored.
    EXPECT_EQ(2u, drawn) << "the next change waits for the interval";
}

} // namespace
