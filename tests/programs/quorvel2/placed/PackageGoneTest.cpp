// Decoration packages that go or are damaged while icons wear them: every body and the icon
// manager move to a package that stays, and nothing keeps one that was deleted.
#include "DeskFixture.h"

#include "decorations/DecoPackage.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"

#include <string.h>

#include <vector>

namespace {

bool plainDelete(const String& path)
{
    return DeleteFileW(path.getText()) != 0;
}

} // namespace

class PackageGone : public DeskTest
{
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        savedSave = Room::Camera::saveRoomFile;
        // The room manager's hooks move the room's decorations when a package goes.
        rooms = new RoomManager(String((folder.getPath() + L"\\").c_str()), nullptr);
        FolderManager::classifyFolder = deskClassify;
        rooms->getRooms().append(room);
        savedDelete = DecoManager::deleteFileToRecycleBin;
        DecoManager::deleteFileToRecycleBin = plainDelete;
    }

    void TearDown() override
    {
        if (rooms) {
            if (SCList<Room>::Node* node = rooms->getRooms().getHead())
                node->unlink();
            delete rooms;
            rooms = nullptr;
            Room::Camera::saveRoomFile = savedSave;
            DecoManager::deleteFileToRecycleBin = savedDelete;
        }
        DeskTest::TearDown();
    }

    bool listed(const DecoManager::Package* package)
    {
        for (SCList<DecoManager::Package>::Node* p = manager->getPackages().getHead(); p; p = p->next)
            if (p->element == package)
                return true;
        return false;
    }

    // Every body's package and style and every style package of the icon manager is one of
    // the manager's packages; the first that is not, as text.
    std::string unlistedHolder()
    {
        for (SCList<BaseEntity>::Node* n = room->getEntityManager()->getEntities().getHead(); n; n = n->next) {
            Decoration* decoration = static_cast<Decoration*>(n->element);
            if (!listed(decoration->getDecoPackage()))
                return "a body's package";
            if (decoration->getStylePackage() && !listed(decoration->getStylePackage()))
                return "a body's style";
        }
        for (int i = 0; i < IconManager::StylePackageCount; ++i)
            if (icons->getPackage(i) && !listed(icons->getPackage(i)))
                return "icon style package " + std::to_string(i);
        return std::string();
    }

    // A new file in the desk gets its icon and body.
    Decoration* newFile(const std::wstring& name)
    {
        if (!FileTestFolder::writeText(desk + L"\\" + name, "new"))
            return nullptr;
        icons->reload();
        icons->updatePlacement();
        run(5);
        return body(name);
    }

    RoomManager* rooms = nullptr;
    void (*savedSave)(Room*) = nullptr;
    bool (*savedDelete)(const String&) = nullptr;
};

TEST_F(PackageGone, DeletingTheFilePackageMovesEveryBodyAndTheIconsToOneThatStays)
{
    // First beside another file package, then alone: the default comes back to stand in.
    const struct {
        const char* what;
        bool withOther;
        const wchar_t* newName;
    } cases[] = {{"beside another", true, L"c.txt"}, {"alone", false, L"d.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, body(L"a.txt"));
        DecoManager::Package* going = body(L"a.txt")->getDecoPackage();
        ASSERT_TRUE(listed(going));
        if (c.withOther) {
            ASSERT_TRUE(CopyFileW(going->getPath().getText(), manager->getPath(String(L"Card")).getText(), TRUE));
            manager->rescan();
        }
        std::vector<const wchar_t*> withBodies;
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"dest"})
            if (body(name))
                withBodies.push_back(name);
        ASSERT_TRUE(manager->deletePackage(going));
        EXPECT_EQ("", unlistedHolder());
        for (const wchar_t* name : withBodies)
            EXPECT_NE(nullptr, body(name)) << std::string(name, name + wcslen(name));
        ASSERT_NE(nullptr, icons->getPackage(IconManager::FilePackage));
        EXPECT_EQ(DecoManager::categorySysFile, icons->getPackage(IconManager::FilePackage)->getCategoryId());
        Decoration* made = newFile(c.newName);
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(icons->getPackage(IconManager::FilePackage), made->getDecoPackage());
        EXPECT_EQ("", unlistedHolder());
    }
}

TEST_F(PackageGone, ADamagedFilePackageBuildsNothingAndTheOtherStandsIn)
{
    // The default file package with a texture count past its end, under another name.
    DecoManager::Package* good = icons->getPackage(IconManager::FilePackage);
    ASSERT_NE(nullptr, good);
    std::vector<uint8_t> bytes = FileTestFolder::readBytes(good->getPath().getText());
    size_t at = 4;
    auto skipBlock = [&]() {
        int32_t size = 0;
        if (at + 8 > bytes.size())
            return false;
        memcpy(&size, bytes.data() + at + 4, 4);
        at += 8 + size_t(size);
        return at <= bytes.size();
    };
    // Tags 1 to 3 (preview, style group, category), then tag 4's count.
    ASSERT_TRUE(skipBlock() && skipBlock() && skipBlock());
    ASSERT_LE(at + 8, bytes.size());
    const int32_t huge = 0x7fffffff;
    memcpy(bytes.data() + at + 4, &huge, 4);
    ASSERT_TRUE(FileTestFolder::writeBytes(manager->getPath(String(L"Broken")).getText(), bytes));
    manager->rescan();
    room->getSettings()->itemPackages[IconManager::FilePackage] = String(L"Broken");
    icons->loadStylePackages();
    DecoManager::Package* broken = icons->getPackage(IconManager::FilePackage);
    ASSERT_NE(nullptr, broken);
    ASSERT_TRUE(stringsEqual(String(L"Broken"), broken->getName()));

    Decoration* made = newFile(L"c.txt");
    EXPECT_TRUE(broken->isDamaged());
    ASSERT_NE(nullptr, made) << "the other file package stands in";
    EXPECT_EQ(good, made->getDecoPackage());
    EXPECT_EQ(good, icons->getPackage(IconManager::FilePackage));
    for (SCList<BaseEntity>::Node* n = room->getEntityManager()->getEntities().getHead(); n; n = n->next)
        EXPECT_NE(broken, static_cast<Decoration*>(n->element)->getDecoPackage());
}
