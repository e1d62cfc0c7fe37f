// Icons dropped onto a folder icon or a program icon, on the test's scratch and desktop folders.
#include "ItemsFixture.h"

#include <algorithm>

#include <shellapi.h>
#include <shlobj.h>

#include "items/IconManagerIcon.h"

namespace {

// The icon manager of a folder, without a room.
class Icons : public IconManager
{
public:
    Icons() : IconManager(nullptr) {}
    // The folder has to be set before enumerate, which fills the items that find searches.
    void show(const ItemIDList& id)
    {
        setFolder(id);
        enumerate();
    }
    // Compares the whole display name, case included, and gives the first match or null.
    Item* find(const std::wstring& name)
    {
        wchar_t buffer[ItemIDList::nameSize];
        for (int i = 0; i < getItemCount(); ++i)
            if (name == getItems()[i]->getDisplayName(buffer))
                return getItems()[i];
        return nullptr;
    }
};

// What the started program was given.
struct Started {
    // Static because startProgram is a plain function pointer and can carry no object; the values
    // therefore last from one test to the next until SetUp clears them.
    static std::wstring path;
    static std::wstring arguments;
    // Records the call and reports success without starting anything, so the program file need not
    // exist at the time of the drop.
    static bool run(const String& p, const String& a)
    {
        path = p.getText();
        arguments = a.getText();
        return true;
    }
};
std::wstring Started::path;
std::wstring Started::arguments;

// The arguments as the program's command-line parser gives them back.
std::vector<std::wstring> parsed(const std::wstring& arguments)
{
    // A made-up program name takes argv[0], and the loop starts at 1 to leave it out. If the
    // parser fails, argv is null and the result is empty.
    std::wstring line = L"program.exe " + arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; argv && i < count; ++i)
        out.push_back(argv[i]);
    LocalFree(argv);
    return out;
}

class IconDrop : public ItemsTest
{
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        // Replaces the starter for the length of one test; TearDown puts the old one back.
        IconManager::startProgram = Started::run;
        Started::path.clear();
        Started::arguments.clear();
    }
    void TearDown() override
    {
        ItemsTest::TearDown();
        IconManager::startProgram = previous;
    }
    // Initialised when the fixture is constructed, which is before SetUp replaces the pointer, so
    // it holds the starter that was in place before the test.
    bool (*previous)(const String&, const String&) = IconManager::startProgram;
};

TEST_F(IconDrop, OntoAFolderMovesTheSelectedFilesIntoIt)
{
    makeFile(L"a.txt", 10);
    makeFile(L"b b.txt", 20);
    makeFile(L"stays.txt", 5);
    CreateDirectoryW(at(L"dest").c_str(), nullptr);
    Icons model;
    model.show(ItemIDList::fromPath(String(folder.c_str())));
    ASSERT_NE(model.find(L"dest"), nullptr);
    model.find(L"a.txt")->setSelected(true, false);
    model.find(L"b b.txt")->setSelected(true, false);
    // The result is 1 for a drop on a folder, against 0 where nothing happens and 2 for the
    // started program in the tests below.
    EXPECT_EQ(model.dropSelectedOn(model.find(L"dest")), 1);
    // Both halves matter: the file is in dest and gone from its old place, so a copy would fail
    // here.
    for (const wchar_t* name : {L"a.txt", L"b b.txt"}) {
        EXPECT_NE(GetFileAttributesW(at(std::wstring(L"dest\\") + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_EQ(GetFileAttributesW(at(name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    }
    EXPECT_NE(GetFileAttributesW(at(L"stays.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Started::path.empty());
}

TEST_F(IconDrop, OntoAPlainFileDoesNothing)
{
    makeFile(L"a.txt", 10);
    makeFile(L"target.txt", 10);
    Icons model;
    model.show(ItemIDList::fromPath(String(folder.c_str())));
    model.find(L"a.txt")->setSelected(true, false);
    EXPECT_EQ(model.dropSelectedOn(model.find(L"target.txt")), 0);
    // A null target is allowed and counts as no drop.
    EXPECT_EQ(model.dropSelectedOn(nullptr), 0);
    EXPECT_NE(GetFileAttributesW(at(L"a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// On the desktop: a drive root and a file go to the program quoted so that its parser gives
// the paths back; the system items (no file-system path) are left out.
TEST_F(IconDrop, OntoAProgramStartsItWithTheQuotedPathsOfAFileAndADriveRoot)
{
    wchar_t desktop[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
    std::wstring tool = std::wstring(desktop) + L"\\tool.exe";
    std::wstring note = std::wstring(desktop) + L"\\my note.txt";
    // Empty files are enough, as only their names and paths are used. Each handle is closed at
    // once, since it was opened without sharing.
    for (const std::wstring& path : {tool, note}) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    Icons model;
    // The desktop as a shell folder, not as a directory, so that drives and system items can be
    // listed beside the two files.
    model.show(ItemIDList::fromSpecialFolder(CSIDL_DESKTOP));
    IconManager::Item* drive = nullptr;
    IconManager::Item* system = nullptr;
    for (int i = 0; i < model.getItemCount(); ++i) {
        IconManager::Item* item = model.getItems()[i];
        if (item->getKind() == 0x2000 && !drive)
            drive = item;
        if (item->isSystemItem() && !system)
            system = item;
    }
    // Deleted as soon as the items are listed and before the skip and the assertions below, so
    // that none of those early exits leaves files on the desktop. The drop works on the items
    // already enumerated.
    DeleteFileW(tool.c_str());
    DeleteFileW(note.c_str());
    if (!drive)
        GTEST_SKIP() << "the desktop shows no drive";
    ASSERT_NE(model.find(L"tool.exe"), nullptr);
    model.find(L"my note.txt")->setSelected(true, false);
    drive->setSelected(true, false);
    // Selected as well, to show that it adds no argument: the expected list below still holds just
    // the note and the drive root.
    if (system)
        system->setSelected(true, false);
    EXPECT_EQ(model.dropSelectedOn(model.find(L"tool.exe")), 2);
    EXPECT_EQ(Started::path, tool);
    wchar_t root[ItemIDList::nameSize];
    ItemIDList full;
    drive->getFullId(full);
    full.getPath(root);
    // Makes sure the case is the hard one: a path ending in a backslash, right before its closing
    // quote.
    ASSERT_EQ(root[wcslen(root) - 1], L'\\');
    std::vector<std::wstring> args = parsed(Started::arguments);
    std::vector<std::wstring> expected = {note, root};
    // The order of the arguments is not part of the rule, so both lists are sorted before
    // comparing.
    std::sort(args.begin(), args.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(args, expected) << Started::arguments;
}

} // namespace
