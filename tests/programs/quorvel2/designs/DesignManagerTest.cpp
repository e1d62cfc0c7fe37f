// The design manager on a data folder of its own: the default design, the old folder's name,
// listing, look-ups, rescans, random picks and deletion.
#include "DesignFiles.h"
#include "FileTestFolder.h"

#include "decorations/Design.h"
#include "core/StringConvert.h"
#include "platform/ShellServices.h"
#include "resources/DesignResources.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Runs the design manager against real files in a temporary folder. Tests put design files
    // there, call loadAll or rescan, and then compare the package list with the names or the disk.
    // The random source and the recycle-bin call are function pointers on Design, which tests
    // replace with scripted versions such as nextDraw and TearDown puts back. loadAll comes first
    // where the default design is wanted, because it installs that one only when it finds no
    // other.
    std::vector<int> draws;
    size_t drawn = 0;
    int nextDraw()
    {
        // The position runs on across cases and wraps at the end of draws, which must not be
        // empty, as the remainder would divide by zero.
        return draws[drawn++ % draws.size()];
    }

    bool refuseDelete(const String&) { return false; }
    // The shell's delete to the recycle bin without its confirmation box, which would wait for
    // a user.
    bool quietRecycle(const String& path)
    {
        return WinShell::fileOperation(path, String(), FO_DELETE, FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT |
                                                                       FOF_NOERRORUI);
    }

    struct DesignManager : ::testing::Test {
        DataFolder data;
        Design* manager = nullptr;
        // Both pointers are saved when the fixture is built, before a test body can replace them.
        bool (*shellDelete)(const String&) = Design::deleteFileToRecycleBin;
        int (*originalRandom)() = Design::random;

        void SetUp() override
        {
            manager = new Design(data.path());
            // The constructor registers the manager in the global pointer design; TearDown checks
            // that the destructor clears it again.
            ASSERT_EQ(manager, design);
        }
        void TearDown() override
        {
            delete manager;
            EXPECT_EQ(nullptr, design);
            Design::random = originalRandom;
            Design::deleteFileToRecycleBin = shellDelete;
        }

        void put(const wchar_t* name)
        {
            CreateDirectoryW(manager->getFolder().getText(), nullptr);
            ASSERT_TRUE(writeBytes(manager->getFolder().concatText(L"\\").concatText(name), DesignFields().file()));
        }

        // The packages' names in list order.
        std::vector<std::string> names()
        {
            std::vector<std::string> out;
            for (auto* n = manager->getPackages().getHead(); n; n = n->next)
                out.push_back(n->element->getName().toAnsi().data);
            return out;
        }
        // The position of a package in the list; -1 when it is not there.
        int indexOf(const Design::Package* package)
        {
            int i = 0;
            for (auto* n = manager->getPackages().getHead(); n; n = n->next, ++i)
                if (n->element == package)
                    return i;
            return -1;
        }
    };
}

TEST_F(DesignManager, AnEmptyFolderGetsBlueSilenceFromTheResource)
{
    manager->loadAll();
    EXPECT_EQ((std::vector<std::string>{"Blue silence"}), names());
    EXPECT_EQ(resourceBytes(IDR_DEFAULT_DESIGN, RT_RCDATA), readBytes(data.file(L"Designs\\Blue silence.tme")));
    EXPECT_EQ(manager->getPackages().getHead()->element, manager->getDefault());
    // Listing a design does not read its fields; that takes a separate load.
    EXPECT_FALSE(manager->getDefault()->isLoaded());

    // A second start finds it and installs nothing more.
    manager->loadAll();
    EXPECT_EQ((std::vector<std::string>{"Blue silence"}), names());
}

TEST_F(DesignManager, OneDesignWithCapitalExtensionIsListedAndNothingInstalled)
{
    put(L"Loud.TME");
    // The file holds valid design bytes, so only its extension keeps it out of the list.
    put(L"notes.txt");
    manager->loadAll();
    EXPECT_EQ((std::vector<std::string>{"Loud"}), names());
    EXPECT_FALSE(fileExists(data.file(L"Designs\\Blue silence.tme")));
    // Without "Blue silence" the first design is the default.
    EXPECT_TRUE(stringsEqual(String(L"Loud"), manager->getDefaultName()));
}

TEST_F(DesignManager, AnOldThemesFolderBecomesTheDesignsFolder)
{
    ASSERT_TRUE(CreateDirectoryW(data.file(L"Themes").getText(), nullptr));
    ASSERT_TRUE(writeBytes(data.file(L"Themes\\Old.tme"), DesignFields().file()));
    manager->loadAll();
    EXPECT_EQ((std::vector<std::string>{"Old"}), names());
    EXPECT_TRUE(fileExists(data.file(L"Designs\\Old.tme")));
    // The old folder is gone after the change, so its files were moved and not copied.
    EXPECT_FALSE(fileExists(data.file(L"Themes")));

    // With both folders present the designs folder stays as it is.
    ASSERT_TRUE(CreateDirectoryW(data.file(L"Themes").getText(), nullptr));
    ASSERT_TRUE(writeBytes(data.file(L"Themes\\Other.tme"), DesignFields().file()));
    manager->loadAll();
    EXPECT_EQ((std::vector<std::string>{"Old"}), names());
    EXPECT_TRUE(fileExists(data.file(L"Themes\\Other.tme")));
}

TEST_F(DesignManager, FindIgnoresLetterCaseAndRescanMatchesNamesExactly)
{
    manager->loadAll();
    Design::Package* blue = manager->find(String(L"BLUE SILENCE"));
    ASSERT_NE(nullptr, blue);
    EXPECT_EQ(nullptr, manager->find(String(L"Blue"))) << "whole names only";

    put(L"Second.tme");
    manager->rescan();
    EXPECT_EQ((std::vector<std::string>{"Blue silence", "Second"}), names());
    // Compares the pointers: a rescan must not replace the package of a file that is still there,
    // since callers may hold it.
    EXPECT_EQ(blue, manager->find(String(L"blue silence"))) << "a present file keeps its package";

    // The same design under another letter case is another package to the rescan.
    ASSERT_TRUE(DeleteFileW(data.file(L"Designs\\Second.tme").getText()));
    put(L"second.tme");
    Design::Package* before = manager->find(String(L"Second"));
    manager->rescan();
    EXPECT_EQ((std::vector<std::string>{"Blue silence", "second"}), names());
    EXPECT_NE(nullptr, manager->find(String(L"SECOND")));
    EXPECT_NE(before, manager->find(String(L"SECOND")));

    ASSERT_TRUE(DeleteFileW(data.file(L"Designs\\Blue silence.tme").getText()));
    manager->rescan();
    EXPECT_EQ((std::vector<std::string>{"second"}), names());
}

TEST_F(DesignManager, PickRandomExcludesTheCurrentAndLastDesignOnlyAmongMoreThanTwo)
{
    Design::random = nextDraw;
    // The list is empty and draws has no entries yet, so the null has to be returned before a
    // number is drawn.
    EXPECT_EQ(nullptr, manager->pickRandom(nullptr, nullptr));

    put(L"A.tme");
    put(L"B.tme");
    manager->loadAll();
    Design::Package* a = manager->find(String(L"A"));
    Design::Package* b = manager->find(String(L"B"));
    struct Case {
        const char* label;
        int draw;
        Design::Package* expected;
    };
    // Two designs: the draw wins even when it hits an excluded one.
    for (const Case& c : {Case{"A of two", indexOf(a), a}, Case{"B of two", indexOf(b) + 2, b}}) {
        draws = {c.draw};
        EXPECT_EQ(c.expected, manager->pickRandom(a, b)) << c.label;
    }

    put(L"C.tme");
    manager->rescan();
    Design::Package* third = manager->find(String(L"C"));
    // A rescan adds new designs at the end, so C follows the two that were listed before.
    ASSERT_EQ(2, indexOf(third));
    // With three designs an excluded hit returns null instead of drawing again. A draw of 5 gives
    // 5 % 3 = 2, the free design C.
    for (const Case& c : {Case{"current", indexOf(a), nullptr}, Case{"last", indexOf(b) + 3, nullptr},
                          Case{"free", 5, third}}) {
        draws = {c.draw};
        EXPECT_EQ(c.expected, manager->pickRandom(a, b)) << c.label;
    }
    // With the C runtime's generator seeded, a pick never returns an excluded design.
    srand(12345);
    Design::random = rand;
    int found = 0;
    for (int i = 0; i < 30; ++i) {
        Design::Package* pick = manager->pickRandom(a, third);
        // A and C are excluded here, so B is the only design that may come back.
        EXPECT_TRUE(pick == nullptr || pick == b);
        found += pick == b;
    }
    // Without this check the loop would also pass if each pick were null.
    EXPECT_GT(found, 0);
}

TEST_F(DesignManager, DeletingMovesTheFileToTheTrash)
{
    String trash(FileTestFolder::trashFolder().c_str());
    if (trash.isEmpty())
        GTEST_SKIP() << "the session does not tell where its trash is";
    put(L"Doomed design.tme");
    put(L"Kept.tme");
    manager->loadAll();
    String inTrash = trash.concatText(L"Doomed design.tme");
    // Removes a leftover of an earlier run, so that the file found in the trash below comes from
    // this deletion.
    DeleteFileW(inTrash.getText());

    Design::deleteFileToRecycleBin = refuseDelete;
    EXPECT_FALSE(manager->deleteDesign(manager->find(String(L"Doomed design"))));
    // A refused deletion must leave the package in the list, because its file still exists.
    EXPECT_EQ(2u, names().size());

    Design::deleteFileToRecycleBin = quietRecycle;
    EXPECT_TRUE(manager->deleteDesign(manager->find(String(L"Doomed design"))));
    EXPECT_EQ((std::vector<std::string>{"Kept"}), names());
    EXPECT_FALSE(fileExists(data.file(L"Designs\\Doomed design.tme")));
    EXPECT_TRUE(fileExists(inTrash));
    DeleteFileW(inTrash.getText());
}

TEST_F(DesignManager, TheMenuListsEveryDesignWithItsPreview)
{
    // The second design is added only after this call; had it been there before, the default
    // design would not have been installed.
    manager->loadAll();
    put(L"Second.tme");
    manager->rescan();
    DynArray<BasePackage*> listed;
    ASSERT_EQ(2, Design::listDesigns(listed));
    EXPECT_EQ(manager->find(String(L"Blue silence")), *listed.at(0));
    EXPECT_EQ(manager->find(String(L"Second")), *listed.at(1));
    // The default design's preview is its 32 x 32 picture; the other file's is empty.
    EXPECT_EQ(4132, static_cast<Design::Package*>(*listed.at(0))->preview.size());
    EXPECT_TRUE(static_cast<Design::Package*>(*listed.at(0))->isPreviewLoaded());
    EXPECT_FALSE(static_cast<Design::Package*>(*listed.at(0))->isLoaded());
}
