// Deleting the design that the shown room wears: the room is dressed in the default design,
// and after the last design it holds none, instead of keeping a deleted package.
#include "MenuBarFixture.h"

#include "decorations/Design.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/FileSystem.h"
#include "engine/core/FileTestFolder.h"

namespace {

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
        ASSERT_EQ(designs.get(), design);
        FileSystem::createFolder(designs->getFolder());
        for (const wchar_t* name : {L"Blue silence", L"Doomed"}) {
            Design::Package written(designs->getPath(String(name)));
            written.mode = 9;
            FileArray bytes(4096);
            ASSERT_TRUE(written.write(bytes));
            ASSERT_TRUE(bytes.saveToFile(written.getPath()));
        }
        designs->loadAll();
        ASSERT_EQ(2, *designs->getPackages().getCountRef());
        rooms.reset(new RoomManager(dataPath, HKEY_CURRENT_USER));
        roomManager = rooms.get();
        rooms->getRooms().append(showRoom());
    }
    void TearDown() override
    {
        if (rooms && rooms->getRooms().getHead())
            rooms->getRooms().getHead()->remove(false);
        roomManager = nullptr;
        rooms.reset();
        designs.reset();
        Design::deleteFileToRecycleBin = savedDelete;
        Room::Camera::saveRoomFile = savedSave;
        MenuBarFixture::TearDown();
    }

    FileTestFolder folder;
    std::unique_ptr<Design> designs;
    std::unique_ptr<RoomManager> rooms;
    bool (*savedDelete)(const String&) = nullptr;
    void (*savedSave)(Room*) = nullptr;
};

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
    EXPECT_TRUE(fallback->isLoaded());
    EXPECT_STREQ(Design::defaultName, room->getSettings()->designName.getText());

    ASSERT_TRUE(designs->deleteDesign(fallback));
    EXPECT_EQ(0, *designs->getPackages().getCountRef());
    EXPECT_EQ(nullptr, room->getDesign()) << "no deleted package stays worn";
}

} // namespace
