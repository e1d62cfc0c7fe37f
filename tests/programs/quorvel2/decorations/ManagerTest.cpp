// The decoration manager on a folder of its own: listing, look-ups and fallbacks, default
// packages, rescans, deletion and the editors' save under a title.
#include "PackageFiles.h"

#include "core/FileSystem.h"
#include "core/StringConvert.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "platform/Modal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Records what the manager asks of the rooms.
    struct FakeRooms : DecoManager::RoomHooks {
        // Lets removeInstances look at the manager's list while the manager is calling it. SetUp
        // fills it in before the hooks are handed over.
        DecoManager* manager = nullptr;
        // One line of text for each request, in the order they came, so a test checks the requests
        // and their order with a single comparison.
        std::vector<std::string> calls;

        // The characters are copied into the std::string before the temporary from toAnsi is
        // destroyed.
        static std::string text(const String& s) { return s.toAnsi().data; }
        void reloadInstances(DecoManager::Package& p) override { calls.push_back("reload " + text(p.getName())); }
        void removeInstances(DecoManager::Package& p, int index) override
        {
            // Notes whether the package is still in the manager's list at the moment of the call.
            // If it is, the entry ends in " listed", so an expected "remove B 0" also proves that
            // B had been taken out beforehand.
            bool listed = false;
            for (auto* n = manager->getPackages().getHead(); n; n = n->next)
                listed = listed || n->element == &p;
            calls.push_back("remove " + text(p.getName()) + " " + std::to_string(index) + (listed ? " listed" : ""));
        }
        void reloadStylePackages() override { calls.push_back("styles"); }
        bool roomHoldsPackage(Room*, DecoManager::Package&) override { return false; }
        bool isPackageUsed(DecoManager::Package& p) override
        {
            // Only addresses are compared; the packages in the list are not dereferenced.
            return std::find(used.begin(), used.end(), &p) != used.end();
        }
        // Filled by a test to make the manager believe that something in the rooms uses these
        // packages.
        std::vector<DecoManager::Package*> used;
    };

    struct Message {
        std::string text;
        UINT type;
    };
    // Outside the fixture because recordMessage is a plain function and has no object to reach it
    // through. SetUp empties it, so no test sees the messages of the one before.
    std::vector<Message> messages;
    // Has the signature of MessageBoxW, so it can take its place in Modal. It answers IDOK at
    // once, where a real box would hold up the test until someone clicked.
    int WINAPI recordMessage(HWND, LPCWSTR text, LPCWSTR, UINT type)
    {
        messages.push_back({String(text).toAnsi().data, type});
        return IDOK;
    }

    bool refuseDelete(const String&) { return false; }
    // Deletes the file directly instead of moving it to the recycle bin, so test files do not pile
    // up there.
    bool plainDelete(const String& path) { return DeleteFileW(path.getText()) != 0; }

    struct ManagerTest : ::testing::Test {
        TempFolder temp;
        DecoManager* manager = nullptr;
        FakeRooms rooms;

        void SetUp() override
        {
            // The folder has to exist before put writes a package into it.
            CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
            manager = new DecoManager(temp.path());
            // The constructor is expected to register the new manager in the global decoManager.
            ASSERT_EQ(manager, decoManager);
            rooms.manager = manager;
            manager->setRoomHooks(&rooms);
            messages.clear();
            Modal::messageBoxFunction = recordMessage;
        }
        // Runs even when a test stopped at a failed ASSERT. The two function pointers are global
        // and outlive the fixture, so a replacement left in place would reach later tests. The
        // manager is deleted here, while the hooks it points to and the temporary folder still
        // exist.
        void TearDown() override
        {
            delete manager;
            DecoManager::deleteFileToRecycleBin = plainDelete;
            Modal::messageBoxFunction = MessageBoxW;
        }

        // Writes a valid package that differs from the typical one only in record 3, the category.
        // The package's name comes from the file name without its extension. The full path is
        // returned for tests that damage or delete the file later.
        String put(const wchar_t* file, const char* category)
        {
            PackageFile f = PackageFile::typical();
            f.record(3) = Bytes().str(category);
            String path = temp.file(L"Decorations\\").concatText(file);
            EXPECT_TRUE(writeBytes(path, f.bytes()));
            return path;
        }

        // Names in list order. Tests to which the order does not matter sort the result first.
        std::vector<std::string> names()
        {
            std::vector<std::string> out;
            for (auto* n = manager->getPackages().getHead(); n; n = n->next)
                out.push_back(n->element->getName().toAnsi().data);
            return out;
        }
    };
}

TEST_F(ManagerTest, ListsPackageFilesOfAnyExtensionCase)
{
    put(L"Upper.DEC", "Lamp");
    put(L"lower.dec", "Lamp");
    put(L"other.txt", "Lamp");
    manager->loadAll();
    std::vector<std::string> listed = names();
    // The sort goes by character code, so capitals come first and "Upper" stands before "lower".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::string>{"Upper", "lower"}), listed);
    // No Lamp package exists here: getPath only forms the path for a name and does not look for
    // the file.
    EXPECT_TRUE(stringsEqual(temp.file(L"Decorations\\Lamp.dec"), manager->getPath(String(L"Lamp"))));
}

TEST_F(ManagerTest, GetPackageIgnoresLetterCase)
{
    put(L"Modern.dec", "Lamp");
    manager->loadAll();
    DecoManager::Package* found = manager->getPackage(String(L"mODERN"), DecoManager::categoryNone);
    ASSERT_NE(nullptr, found);
    // The package keeps the spelling of its file, not that of the request.
    EXPECT_TRUE(stringsEqual(String(L"Modern"), found->getName()));
    EXPECT_EQ(nullptr, manager->getPackage(String(L"Missing"), DecoManager::categoryNone));
    EXPECT_EQ(nullptr, manager->getPackage(String(L"Missing"), 5));
}

TEST_F(ManagerTest, MissingRoomLightFallsBackToAnyOfItsCategoryWithoutWriting)
{
    // A package of another category, which the fallback must pass over.
    put(L"Plant.dec", "Plants");
    put(L"Second.dec", "RoomLight");
    put(L"Third.dec", "RoomLight");
    manager->loadAll();
    DecoManager::Package* found = manager->getPackage(String(L"Gone"), DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(manager->getFirstPackageOfCategory(DecoManager::categoryRoomLight), found);
    EXPECT_EQ(8, found->getCategoryId());
    // The default lamp is written only when the category is empty. Two room lights are present, so
    // its file must not appear.
    EXPECT_FALSE(FileSystem::pathExists(manager->getPath(String(L"ModernLamp"))));
    EXPECT_EQ(2, manager->countPackagesOfCategory(8));
}

TEST_F(ManagerTest, DefaultPackageIsWrittenWhenItsCategoryHasNone)
{
    manager->loadAll();
    // The folder is empty, so this one call has to write the file, list it and return the new
    // package.
    DecoManager::Package* found = manager->getPackage(String(L"DefFile"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, found);
    EXPECT_TRUE(stringsEqual(String(L"DefFile"), found->getName()));
    EXPECT_TRUE(FileSystem::pathExists(temp.file(L"Decorations\\DefFile.dec")));
    EXPECT_EQ(DecoManager::categorySysFile, found->getCategoryId());
    // Loading shows that the written default is a complete, readable package and not merely a file
    // of the right name.
    found->load(nullptr, nullptr, 0);
    EXPECT_TRUE(found->isLoaded());
    EXPECT_EQ(10, found->getVersion());

    // Asked under another name the file is written too, but only the next call finds it.
    EXPECT_EQ(nullptr, manager->getPackage(String(L"Basket"), DecoManager::categorySysRecycleBin));
    EXPECT_NE(nullptr, manager->getPackage(String(L"Basket"), DecoManager::categorySysRecycleBin));
}

TEST_F(ManagerTest, DefaultPackageFileIsWrittenOnlyWhenMissing)
{
    // A user's own pile or basket (an older basket without trash among them) stays as it is.
    for (const wchar_t* name : {L"DefPile", L"ClassicBasket"}) {
        // Filed under Plants so that its bytes differ from a real default; the comparison below
        // would then reveal an overwrite.
        String path = put((std::wstring(name) + L".dec").c_str(), "Plants");
        std::vector<uint8_t> before = readBytes(path);
        EXPECT_FALSE(manager->createDefaultPackageFile(String(name)));
        EXPECT_EQ(before, readBytes(path));
    }
    // DefPile.dec is still there from the loop, and the check for it ignores letter case.
    EXPECT_FALSE(manager->createDefaultPackageFile(String(L"defpile")));
    EXPECT_TRUE(manager->createDefaultPackageFile(String(L"ModernLamp")));
}

TEST_F(ManagerTest, RescanAddsNewFilesAndTakesDecorationsOffVanishedOnesFirst)
{
    put(L"A.dec", "SysRecycleBin");
    String b = put(L"B.dec", "SysRecycleBin");
    manager->loadAll();
    // Kept to check below that the rescan leaves the object of a surviving package in place, since
    // others may hold pointers to it.
    DecoManager::Package* a = manager->getPackages().getHead()->element;
    put(L"C.dec", "Lamp");
    DeleteFileW(b.getText());
    // Drops whatever loading asked of the rooms, so that only the rescan's requests are compared.
    rooms.calls.clear();
    manager->rescan();
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), names());
    EXPECT_EQ(a, manager->getPackages().getHead()->element);
    // B has left the list before its decorations move to A.
    EXPECT_EQ((std::vector<std::string>{"remove B 0", "styles"}), rooms.calls);
}

TEST_F(ManagerTest, FailedDeleteChangesNothing)
{
    put(L"A.dec", "SysRecycleBin");
    put(L"B.dec", "SysRecycleBin");
    manager->loadAll();
    DecoManager::Package* a = manager->getPackages().getHead()->element;
    DecoManager::deleteFileToRecycleBin = refuseDelete;
    rooms.calls.clear();
    EXPECT_FALSE(manager->deletePackage(a));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), names());
    // The rooms may hear of a deletion only after the file has really gone; otherwise decorations
    // would leave a package that still exists.
    EXPECT_TRUE(rooms.calls.empty());

    DecoManager::deleteFileToRecycleBin = plainDelete;
    EXPECT_TRUE(manager->deletePackage(a));
    EXPECT_EQ((std::vector<std::string>{"B"}), names());
    // The rescan takes A out of the list, moves its decorations to the other basket once,
    // and the icon managers look their packages up again.
    EXPECT_EQ((std::vector<std::string>{"remove A 0", "styles"}), rooms.calls);
}

TEST_F(ManagerTest, LastPackageOfItsCategoryLeavesNoReplacement)
{
    put(L"Only.dec", "SysRecycleBin");
    put(L"Clock.dec", "Clock");
    manager->loadAll();
    DecoManager::Package* only = manager->getFirstPackageOfCategory(DecoManager::categorySysRecycleBin);
    // Starts at a value that is neither an index in use nor the -1 for no replacement, so the
    // check shows that findReplacement sets it.
    int index = 5;
    // The Clock package is still listed but belongs to another category, so it does not count as a
    // replacement.
    EXPECT_EQ(nullptr, manager->findReplacement(index, only));
    EXPECT_EQ(-1, index);
    EXPECT_TRUE(manager->deletePackage(only));
    // The index -1 tells the rooms that there is no package to move the decorations to.
    EXPECT_EQ("remove Only -1", rooms.calls.front());
}

TEST_F(ManagerTest, LastPackageOfACategoryInUseStaysOrItsDefaultStandsIn)
{
    // The category, whether something uses its one package, then the list after the file
    // went and what the rooms were asked.
    const struct {
        const char* category;
        bool used;
        std::vector<std::string> listed;
        std::vector<std::string> calls;
    } cases[] = {
        {"SysRecycleBin", true, {"ClassicBasket", "Clock"}, {"remove Only 0", "styles"}},
        {"SysRecycleBin", false, {"Clock"}, {"remove Only -1", "styles"}},
        {"SysFolder", true, {"Clock", "Only"}, {"styles"}},
        {"RoomLight", true, {"Clock", "ModernLamp"}, {"remove Only 0", "styles"}},
        {"Lamp", true, {"Clock"}, {"remove Only -1", "styles"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + (c.used ? " used" : " unused"));
        String only = put(L"Only.dec", c.category);
        put(L"Clock.dec", "Clock");
        manager->loadAll();
        // The entries are addresses of packages from one round. Another package could later get
        // the same address and would then wrongly count as used, so the list is emptied before and
        // after each round.
        rooms.used.clear();
        if (c.used)
            rooms.used.push_back(manager->getPackage(String(L"Only"), DecoManager::categoryNone));
        rooms.calls.clear();
        // The file goes only after the package has been looked up and marked as used, because the
        // rescan is what notices the loss.
        DeleteFileW(only.getText());
        manager->rescan();
        std::vector<std::string> listed = names();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(c.listed, listed);
        EXPECT_EQ(c.calls, rooms.calls);
        rooms.used.clear();
        DeleteFileW(only.getText());
        // A default written in this round would otherwise be loaded in the next one and serve as a
        // ready replacement. Where a row wrote none, DeleteFileW merely returns zero.
        DeleteFileW(manager->getPath(String(L"ClassicBasket")).getText());
        DeleteFileW(manager->getPath(String(L"ModernLamp")).getText());
    }
}

TEST_F(ManagerTest, DamagedPackagesArePassedOverForTheirCategorysOther)
{
    String damaged = put(L"Broken.dec", "SysFile");
    put(L"Good.dec", "SysFile");
    PackageFile cut = PackageFile::typical();
    // Swapping two neighbouring records puts the category out of its place while each record stays
    // whole by itself.
    std::swap(cut.records[3], cut.records[4]);
    ASSERT_TRUE(writeBytes(damaged, cut.bytes()));
    manager->loadAll();
    // Before it is loaded, the package is not yet known to be damaged, so the look-up still
    // returns it by name.
    DecoManager::Package* broken = manager->getPackage(String(L"Broken"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, broken);
    EXPECT_TRUE(stringsEqual(String(L"Broken"), broken->getName()));
    // The load finds the wrong order and marks the package. From here on, look-ups that name a
    // category pass over it.
    broken->load(nullptr, nullptr, 0);
    ASSERT_TRUE(broken->isDamaged());
    DecoManager::Package* standIn = manager->getPackage(String(L"Broken"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, standIn);
    EXPECT_TRUE(stringsEqual(String(L"Good"), standIn->getName()));
    EXPECT_EQ(standIn, manager->getPackage(String(L"Other"), DecoManager::categorySysFile));
    // A plain name look-up finds nothing rather than the damaged package.
    EXPECT_EQ(nullptr, manager->getPackage(String(L"Broken"), DecoManager::categoryNone));
}

TEST_F(ManagerTest, StyleGroupsAndCategoryLists)
{
    PackageFile f = PackageFile::typical();
    // Record 2 holds the style group. One and Two share it, while Three keeps the typical
    // package's own.
    f.record(2) = Bytes().str("Desk");
    writeBytes(temp.file(L"Decorations\\One.dec"), f.bytes());
    writeBytes(temp.file(L"Decorations\\Two.dec"), f.bytes());
    put(L"Three.dec", "Lamp");
    manager->loadAll();
    DynArray<DecoManager::Package*> out;
    // An empty group name matches nothing; it does not mean every package.
    EXPECT_EQ(0, manager->getPackagesOfStyleGroup(out, String()));
    EXPECT_EQ(2, manager->getPackagesOfStyleGroup(out, String(L"Desk")));
    // Group names are compared with letter case, unlike package names in getPackage.
    EXPECT_EQ(0, manager->getPackagesOfStyleGroup(out, String(L"desk")));
    int counter = 1;
    // The result counts on from the counter passed in: starting at 1, the three packages of the
    // category give 4.
    EXPECT_EQ(4, manager->getPackagesOfCategory(out, counter, DecoManager::getCategoryId(String(L"Lamp"))));
}

TEST_F(ManagerTest, KindSwitchesMakeDefinitionsAndRebuildOnlyWhenOneGoes)
{
    put(L"Lamp.dec", "Lamp");
    manager->loadAll();
    DecoManager::Package* lamp = manager->getPackage(String(L"Lamp"), 0);
    ASSERT_NE(nullptr, lamp);
    using F = DecoManager::Functions;
    F& block = lamp->getFunctions();
    struct Case {
        // A pointer to the member function lets one loop put all the switches through the same
        // steps.
        void (F::*set)(bool);
        F::Kind kind;
    } cases[] = {{&F::setClock, F::Clock},   {&F::setTray, F::Tray},       {&F::setLabel, F::Label},
                 {&F::setMorris, F::Morris}, {&F::setWallpaper, F::Wallpaper}, {&F::setFilenameLabel, F::FilenameLabel}};
    for (const Case& c : cases) {
        rooms.calls.clear();
        (block.*c.set)(true);
        F::Definition* made = block.getDefinition(c.kind);
        ASSERT_NE(nullptr, made) << F::getKindName(c.kind);
        (block.*c.set)(true);
        EXPECT_EQ(made, block.getDefinition(c.kind)) << "a second switch-on keeps the definition";
        // Switching on makes a definition but asks nothing of the rooms.
        EXPECT_TRUE(rooms.calls.empty()) << F::getKindName(c.kind);
        (block.*c.set)(false);
        EXPECT_EQ(nullptr, block.getDefinition(c.kind));
        (block.*c.set)(false);
        // Two switch-offs, one reload: the second finds no definition to remove and so leaves the
        // rooms alone.
        EXPECT_EQ(std::vector<std::string>{"reload Lamp"}, rooms.calls) << F::getKindName(c.kind);
    }
}

TEST(DecoCategories, Tables)
{
    EXPECT_EQ(9, DecoManager::getCategoryId(String(L"SysFile")));
    // Category names are matched with letter case; an unknown name gives 0, for which there is no
    // name either.
    EXPECT_EQ(0, DecoManager::getCategoryId(String(L"sysfile")));
    EXPECT_EQ(26, DecoManager::getCategoryId(String(L"Tray")));
    EXPECT_TRUE(stringsEqual(String(L"SysInternetExplorer"), DecoManager::getCategoryName(19)));
    EXPECT_TRUE(DecoManager::getCategoryName(27).isEmpty());
    EXPECT_TRUE(DecoManager::getCategoryName(0).isEmpty());
    struct Case {
        int kind, category;
    } kinds[] = {{1, 10}, {2, 9}, {8, 13}, {128, 28}, {1024, 19}, {3, 28}};
    for (const Case& c : kinds)
        EXPECT_EQ(c.category, DecoManager::getCategoryForShellKind(c.kind)) << c.kind;
    EXPECT_TRUE(stringsEqual(String(L"ClassicBasket"), DecoManager::getDefaultPackageName(13)));
    // Not every category has a default package; an empty name says there is none.
    EXPECT_TRUE(DecoManager::getDefaultPackageName(10).isEmpty());
    EXPECT_TRUE(DecoManager::isSystemCategoryName(String(L"SysPile")));
    EXPECT_FALSE(DecoManager::isSystemCategoryName(String(L"RoomLight")));
}

TEST_F(ManagerTest, SaveAsRefusesBadTitlesWithTheirMessages)
{
    put(L"Existing.dec", "Lamp");
    manager->loadAll();
    // The extra parentheses are needed: without them the line would declare a function named fresh
    // instead of creating a package.
    DecoManager::Package fresh((String()));
    // Without a language pack every text is the missing text; the kind of refusal shows
    // in the icon and the title put into the text.
    struct Case {
        const wchar_t* title;
        UINT icon;
        const char* inText;
    } cases[] = {
        {L"", MB_ICONINFORMATION, ""},
        {L"..\\escape", MB_ICONERROR, "..\\escape"},
        {L"a:b", MB_ICONERROR, "a:b"},
        {L"EXISTING", MB_ICONERROR, "EXISTING"},
    };
    for (const Case& c : cases) {
        // Emptied for each title, so the size check proves exactly one message per refusal.
        messages.clear();
        EXPECT_FALSE(fresh.saveAs(String(c.title), nullptr, nullptr, 0, nullptr, nullptr));
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(c.icon, messages[0].type);
        // For the empty title the search text is empty too and is found in any message, so that
        // row really checks only the icon and the number of messages.
        EXPECT_NE(std::string::npos, messages[0].text.find(c.inText)) << messages[0].text;
    }
    EXPECT_EQ((std::vector<std::string>{"Existing"}), names());
    EXPECT_FALSE(FileSystem::pathExists(temp.file(L"escape.dec")));
}

TEST_F(ManagerTest, SaveAsWritesRenamesAndRescans)
{
    put(L"Old.dec", "Lamp");
    manager->loadAll();
    DecoManager::Package* old = manager->getPackages().getHead()->element;
    old->load(nullptr, nullptr, 0);
    ASSERT_TRUE(old->isLoaded());
    rooms.calls.clear();
    // Re-saving under its own name skips the existence check.
    EXPECT_TRUE(old->saveAs(String(L"Old"), nullptr, nullptr, 1, nullptr, nullptr));
    EXPECT_TRUE(messages.empty());
    // Instances in the rooms are reloaded after a save even when the name stays the same.
    EXPECT_EQ("reload Old", rooms.calls.front());
    EXPECT_TRUE(old->saveAs(String(L"New"), nullptr, nullptr, 1, nullptr, nullptr));
    // Saving a listed package under a new title renames it: the old file goes and the new one
    // takes its place.
    EXPECT_FALSE(FileSystem::pathExists(temp.file(L"Decorations\\Old.dec")));
    EXPECT_TRUE(FileSystem::pathExists(temp.file(L"Decorations\\New.dec")));
    EXPECT_EQ((std::vector<std::string>{"New"}), names());
    // The same object stays in the list under its new name, so pointers to it remain valid across
    // the save.
    EXPECT_EQ(old, manager->getPackages().getHead()->element);

    DecoManager::Package fresh((String()));
    EXPECT_TRUE(fresh.saveAs(String(L"Brand"), nullptr, nullptr, 0, nullptr, nullptr));
    // The new package is added at the end of the list; sorted by name, Brand would have come
    // first.
    EXPECT_EQ((std::vector<std::string>{"New", "Brand"}), names());
}
