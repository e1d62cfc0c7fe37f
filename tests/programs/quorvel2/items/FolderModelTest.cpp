// The folder model over a scratch folder: kinds and state bits, sort orders, tooltips,
// renaming, change records, the folder watch and navigation.
#include "ItemsFixture.h"

#include "core/String.h"
#include "items/FolderShared.h"
#include "platform/FolderWatch.h"

#include <shlobj.h>
#include <wchar.h>

#include <algorithm>

namespace {

// The fixture shows a scratch folder whose files differ in size, date and extension, with two
// subfolders, a hidden file and two shortcuts. Tests then change the disk, hand the model a change
// record, or wait for its folder watch, and compare the items by name. Where a test needs a fixed
// listing or a folder of its own, it creates a second TestFolder beside the fixture's model.
class FolderModel : public ItemsTest
{
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        // The last number is the day in January 2020 of the file's time, as the tooltip test
        // shows. The sizes 1024 and 1025 lie on both sides of the step from bytes to KB.
        makeFile(L"alpha.txt", 1024, 3);
        makeFile(L"beta.dat", 1025, 1);
        makeFile(L"gamma.txt", 10, 2);
        makeFile(L"hidden.txt", 5, 4, FILE_ATTRIBUTE_HIDDEN);
        CreateDirectoryW(at(L"sub").c_str(), nullptr);
        CreateDirectoryW(at(L"zoo").c_str(), nullptr);
        // The target is made before the link to it, here and for tool.exe below.
        makeLink(L"to folder.lnk", at(L"sub"));
        makeFile(L"tool.exe", 100, 5);
        makeLink(L"to program.lnk", at(L"tool.exe"));
        model.show(folder);
    }

    void TearDown() override
    {
        model.clear();
        ItemsTest::TearDown();
    }

    TestFolder model;
};

// A folder has kind 1 and a file kind 2. A shortcut stays kind 2 even when it points to a folder;
// only the shortcut bit sets it apart.
TEST_F(FolderModel, ItemsGetKindsAndShortcutAndHiddenBits)
{
    struct Case
    {
        const wchar_t* name;
        int kind;
        int bits;
    };
    const Case cases[] = {
        {L"alpha.txt", 2, 0},
        {L"sub", 1, 0},
        {L"to folder.lnk", 2, FolderManager::Item::StateShortcut},
        {L"to program.lnk", 2, FolderManager::Item::StateShortcut},
        {L"tool.exe", 2, 0},
    };
    for (const Case& c : cases) {
        // The shell may hide the .lnk extension in display names.
        TestItem* item = model.find(c.name);
        // Tries again without the last four characters, so "to folder.lnk" is looked up as "to
        // folder". For "sub" the length 3 - 4 wraps to a huge unsigned value and substr() returns
        // the whole name, so the second lookup does no harm.
        if (!item)
            item = model.find(std::wstring(c.name).substr(0, wcslen(c.name) - 4));
        ASSERT_NE(item, nullptr) << narrow(c.name);
        EXPECT_EQ(item->getKind(), c.kind) << narrow(c.name);
        // The mask leaves out the other state bits, which this test makes no claim about.
        EXPECT_EQ(item->getState() & (FolderManager::Item::StateShortcut | FolderManager::Item::StateHidden), c.bits)
            << narrow(c.name);
    }
    // Hidden files are listed only when the shell shows all objects.
    TestItem* hidden = model.find(L"hidden.txt");
    // The setting belongs to the user running the test, so both outcomes are accepted as long as
    // the model agrees with it.
    if (FolderManager::isShowAllObjects()) {
        ASSERT_NE(hidden, nullptr);
        EXPECT_TRUE(hidden->getState() & FolderManager::Item::StateHidden);
    } else {
        EXPECT_EQ(hidden, nullptr);
    }
}

// The result is 1 for something to navigate into and 2 for something to run. A shortcut to a
// folder yields the path of its target, while a shortcut to a program yields the path of the link
// itself.
TEST_F(FolderModel, NavigationTargetsOfFoldersShortcutsAndPrograms)
{
    String path;
    EXPECT_EQ(model.find(L"sub")->getNavigationTarget(nullptr, &path), 1);
    EXPECT_EQ(std::wstring(path.getText()), at(L"sub"));
    TestItem* toFolder = model.find(L"to folder.lnk") ? model.find(L"to folder.lnk") : model.find(L"to folder");
    ASSERT_NE(toFolder, nullptr);
    EXPECT_EQ(toFolder->getNavigationTarget(nullptr, &path), 1);
    EXPECT_EQ(std::wstring(path.getText()), at(L"sub"));
    TestItem* toProgram = model.find(L"to program.lnk") ? model.find(L"to program.lnk") : model.find(L"to program");
    ASSERT_NE(toProgram, nullptr);
    EXPECT_EQ(toProgram->getNavigationTarget(nullptr, &path), 2);
    EXPECT_EQ(std::wstring(path.getText()), at(L"to program.lnk"));
    // The path argument may be null when only the kind of target is wanted.
    EXPECT_EQ(model.find(L"tool.exe")->getNavigationTarget(nullptr, nullptr), 2);
    EXPECT_FALSE(model.find(L"alpha.txt")->isNavigable());
}

TEST_F(FolderModel, OpeningAShortcutToAFolderNavigatesToItsTarget)
{
    TestItem* link = model.find(L"to folder.lnk") ? model.find(L"to folder.lnk") : model.find(L"to folder");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->open(), 0) << "an unselected item does not open";
    link->setSelected(true, true);
    EXPECT_EQ(link->open(), 1);
    EXPECT_EQ(model.navigations, 1);
    EXPECT_TRUE(FolderShared::sameList(model.getFolderId(), ItemIDList::fromPath(String(at(L"sub").c_str()))));
    // open() has already switched the folder identifier; the items of the new folder are read only
    // by this call. The same holds after back() below.
    model.updateIfChanged();
    EXPECT_EQ(model.getItemCount(), 0) << "the empty target folder is shown";
    model.back();
    model.updateIfChanged();
    EXPECT_NE(model.find(L"alpha.txt"), nullptr);
}

TEST_F(FolderModel, SortOrdersPutFoldersFirstAndFallBackToNames)
{
    // Only the plain files and folders, in a model of their own.
    TestFolder plain;
    // Links, program and hidden file go before the new model reads the folder, so the expected
    // lists do not depend on whether the shell shows link extensions or hidden files.
    DeleteFileW(at(L"to folder.lnk").c_str());
    DeleteFileW(at(L"to program.lnk").c_str());
    DeleteFileW(at(L"tool.exe").c_str());
    DeleteFileW(at(L"hidden.txt").c_str());
    // Has the same size as gamma.txt, so sorting by size must fall back to the name for these two,
    // and the latest date, so it comes first when sorting by modification.
    makeFile(L"delta.txt", 10, 6);
    plain.show(folder);
    struct Case
    {
        int key;
        int direction;
        std::vector<std::wstring> order;
    };
    // Descending order reverses names within the folders and within the files, but the folders
    // stay in front. By type, beta.dat precedes the .txt files, which are then ordered by name.
    const Case cases[] = {
        {FolderManager::SortName, 0, {L"sub", L"zoo", L"alpha.txt", L"beta.dat", L"delta.txt", L"gamma.txt"}},
        {FolderManager::SortName, 1, {L"zoo", L"sub", L"gamma.txt", L"delta.txt", L"beta.dat", L"alpha.txt"}},
        {FolderManager::SortSize, 0, {L"sub", L"zoo", L"delta.txt", L"gamma.txt", L"alpha.txt", L"beta.dat"}},
        {FolderManager::SortType, 0, {L"sub", L"zoo", L"beta.dat", L"alpha.txt", L"delta.txt", L"gamma.txt"}},
    };
    for (const Case& c : cases) {
        plain.setSortDirection(c.direction);
        plain.setSortKey(c.key);
        EXPECT_EQ(plain.names(), c.order) << "key " << c.key << " direction " << c.direction;
    }
    // Modified, ascending: the newest first.
    plain.setSortDirection(0);
    plain.setSortKey(FolderManager::SortModified);
    std::vector<std::wstring> names = plain.names();
    // Folders are left out because their times come from the test run and not from makeFile(). The
    // files are recognized by the dot in their names.
    std::vector<std::wstring> files;
    for (const std::wstring& name : names) {
        if (name.find(L'.') != std::wstring::npos)
            files.push_back(name);
    }
    // The days are 6, 3, 2 and 1.
    EXPECT_EQ(files, (std::vector<std::wstring>{L"delta.txt", L"alpha.txt", L"gamma.txt", L"beta.dat"}));
    plain.clear();
}

TEST_F(FolderModel, TooltipsShowSizesInUnitsAndTheAtLeastMark)
{
    String text;
    model.find(L"alpha.txt")->getTooltipText(text);
    // The fields are year, month, weekday, day and hour, so this is 3 January 2020, 12:00 UTC. The
    // weekday is ignored in the conversion.
    SYSTEMTIME when = {2020, 1, 0, 3, 12, 0, 0, 0}, local;
    FILETIME time, localTime;
    SystemTimeToFileTime(&when, &time);
    // This conversion applies the current offset to UTC, not the one valid on that date, so the
    // expected text has to be worked out this way to match in places with daylight saving time.
    FileTimeToLocalFileTime(&time, &localTime);
    FileTimeToSystemTime(&localTime, &local);
    wchar_t expected[128];
    // Numbers carry no leading zeros: on a machine set to UTC the line ends in "3.1.2020 12:0".
    swprintf(expected, 128, L"alpha.txt\r\nSize: 1024 Bytes\r\nDateModified: %d.%d.%d %d:%d", local.wDay, local.wMonth,
             local.wYear, local.wHour, local.wMinute);
    EXPECT_EQ(std::wstring(text.getText()), expected);
    // 1025 bytes show as 1 KB, rounded down, while the 1024 bytes of alpha.txt still show as
    // bytes.
    model.find(L"beta.dat")->getTooltipText(text);
    EXPECT_NE(std::wstring(text.getText()).find(L"Size: 1 KB\r\n"), std::wstring::npos) << narrow(text.getText());

    // 1023 files in sub-folders: the exact size; 1024: the at-least mark.
    CreateDirectoryW(at(L"sub\\inner").c_str(), nullptr);
    // Each file holds one byte, so the size in the tooltip equals the number of files counted.
    // They lie two levels down, which makes the count descend through sub into inner.
    for (int i = 0; i < 1023; ++i)
        makeFile(L"sub\\inner\\f" + std::to_wstring(i), 1, 1);
    TestFolder again;
    again.show(folder);
    again.find(L"sub")->getTooltipText(text);
    EXPECT_NE(std::wstring(text.getText()).find(L"\r\nSize: 1023 Bytes\r\n"), std::wstring::npos)
        << narrow(text.getText());
    // A folder's tooltip starts with the creation date and has no name line, unlike that of a
    // file.
    EXPECT_EQ(std::wstring(text.getText()).find(L"DateCreated: "), 0u);
    // The 1024th file brings the mark. The byte total reaches 1024 as well, but alpha.txt shows
    // that size without a mark.
    makeFile(L"sub\\last", 1, 1);
    again.reload();
    again.find(L"sub")->getTooltipText(text);
    EXPECT_NE(std::wstring(text.getText()).find(L"Size: LargerThan 1024 Bytes\r\n"), std::wstring::npos)
        << narrow(text.getText());
    again.clear();
    // A dragging model offers the move.
    model.dragging = 1;
    // The text has no placeholder for the name, so the name follows it directly, without a space.
    model.find(L"alpha.txt")->getTooltipText(text);
    EXPECT_EQ(std::wstring(text.getText()), L"MoveToalpha.txt");
}

// A text is used as a format only if it has exactly one %s and otherwise nothing but doubled
// percent signs. Anything else is copied as it stands with the name appended, so "Move %d to %s"
// gives "Move %d to %sDocs". Passed to a printf function, a stray %d or second %s would read an
// argument that was never given, and %n would write to memory.
TEST(FolderTexts, LanguageTextsNeverActAsFormatsWithAStrayPercent)
{
    struct Case
    {
        const wchar_t* format;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Move to %s", L"Move to Docs"},
        {L"100%% in %s", L"100% in Docs"},
        {L"Move %d to %s", L"Move %d to %sDocs"},
        {L"%s and %s", L"%s and %sDocs"},
        {L"Move to", L"Move toDocs"},
        {L"%n%s", L"%n%sDocs"},
    };
    for (const Case& c : cases) {
        String text = FolderShared::formatOneText(String(c.format), L"Docs");
        EXPECT_EQ(std::wstring(text.getText()), c.expected) << narrow(c.format);
    }
    // The doubled sign turns back into a single one when the text becomes part of a format.
    EXPECT_EQ(std::wstring(FolderShared::escapePercent(String(L"50% Size")).getText()), L"50%% Size");
}

// Refused are the empty name, path separators, colons, wildcards, quotes, angle brackets, pipes,
// control characters, "." and "..", and a dot or space at the end, which Windows would silently
// strip. A leading dot and inner spaces are allowed.
TEST_F(FolderModel, RenameTakesOneFileNameComponent)
{
    struct Case
    {
        const wchar_t* name;
        bool valid;
    };
    const Case cases[] = {
        {L"notes", true},          {L"..\\escaped", false}, {L"a/b", false},   {L"c:x", false},
        {L"what?", false},         {L"star*", false},       {L"\"q\"", false}, {L"<a>", false},
        {L"pipe|", false},         {L".", false},           {L"..", false},    {L"trail.", false},
        {L"trail ", false},        {L"tab\tname", false},   {L"", false},      {L".hidden", true},
        {L"two words.more", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderManager::Item::isValidFileName(c.name), c.valid) << narrow(c.name);

    FileOperationSpy spy;
    EXPECT_FALSE(model.find(L"gamma.txt")->rename(String(L"..\\escaped")));
    // The folder sub exists, so the move would be possible on disk; it is refused because a rename
    // must not leave the folder.
    EXPECT_FALSE(model.find(L"gamma.txt")->rename(String(L"sub\\inside")));
    EXPECT_EQ(FileOperationSpy::calls, 0);
    EXPECT_EQ(GetFileAttributesW(at(L"gamma.txt").c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

TEST_F(FolderModel, TheRenameDialogShowsTheNameAsRenameTakesItSoAnUnchangedNameKeepsTheFile)
{
    // The dialog's name leaves out the extension that rename keeps.
    struct Case
    {
        bool extensionsShown;
        const wchar_t* item;
        const wchar_t* shown;
    };
    // The extension is shown or left out as the window's setting says, except that .lnk is left
    // out even when extensions are shown. Folder names are given whole.
    const Case cases[] = {
        {true, L"gamma.txt", L"gamma.txt"},
        {false, L"gamma.txt", L"gamma"},
        {true, L"to folder.lnk", L"to folder"},
        {false, L"sub", L"sub"},
    };
    FileOperationSpy spy;
    for (const Case& c : cases) {
        window->extensionsShown = c.extensionsShown;
        TestItem* item = model.find(c.item);
        // Falls back to the name up to its last dot when the shell hides the extension. Names
        // without a dot, such as sub, have no shorter form to try.
        if (!item && wcschr(c.item, L'.'))
            item = model.find(std::wstring(c.item).substr(0, std::wstring(c.item).rfind(L'.')));
        ASSERT_NE(nullptr, item) << narrow(c.item);
        // Goes through the interface rather than the item, so the test takes the same two steps as
        // a dialog: read the texts, then apply the name.
        RenameInterface* target = item;
        String current, caption, prompt;
        target->getRenameTexts(current, caption, prompt);
        EXPECT_STREQ(c.shown, current.getText()) << narrow(c.item) << " extensions " << c.extensionsShown;
        // For "gamma" with extensions hidden, rename() puts .txt back and ends up at the present
        // name, so no file operation may start.
        target->applyRename(current);
    }
    EXPECT_EQ(0, FileOperationSpy::calls) << "an unchanged name renames nothing";
}

TEST_F(FolderModel, TheRenameDialogsNameRenamesTheFileOnlyWhenItIsOneComponent)
{
    window->extensionsShown = false;
    RenameInterface* target = model.find(L"gamma.txt");
    ASSERT_NE(nullptr, target);
    for (const wchar_t* refused : {L"a/b", L"..", L"..\\escaped", L"c:gamma"}) {
        target->applyRename(String(refused));
        EXPECT_NE(GetFileAttributesW(at(L"gamma.txt").c_str()), INVALID_FILE_ATTRIBUTES) << narrow(refused);
    }
    // Taking "a/b" as a path could have created a folder a; none may exist.
    EXPECT_EQ(GetFileAttributesW(at(L"a").c_str()), INVALID_FILE_ATTRIBUTES);
    // The name as the dialog shows it, changed: the file keeps its extension.
    target->applyRename(String(L"epsilon"));
    EXPECT_EQ(GetFileAttributesW(at(L"gamma.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(at(L"epsilon.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// With extensions hidden, "notes" becomes notes.txt. With extensions shown, "plain" is taken
// literally and the file loses its .txt, yet the link still gets its .lnk back.
TEST_F(FolderModel, RenameKeepsHiddenExtensionsAndAlwaysLinkExtensions)
{
    FileOperationSpy spy;
    window->extensionsShown = false;
    EXPECT_TRUE(model.find(L"alpha.txt")->rename(String(L"notes")));
    EXPECT_NE(GetFileAttributesW(at(L"notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    window->extensionsShown = true;
    EXPECT_TRUE(model.find(L"gamma.txt")->rename(String(L"plain")));
    EXPECT_NE(GetFileAttributesW(at(L"plain").c_str()), INVALID_FILE_ATTRIBUTES);
    TestItem* link = model.find(L"to folder.lnk") ? model.find(L"to folder.lnk") : model.find(L"to folder");
    EXPECT_TRUE(link->rename(String(L"renamed link")));
    EXPECT_NE(GetFileAttributesW(at(L"renamed link.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
    // A folder keeps no extension, also with a dot in the folder's own name.
    EXPECT_TRUE(model.find(L"sub")->rename(String(L"sub.d")));
    EXPECT_NE(GetFileAttributesW(at(L"sub.d").c_str()), INVALID_FILE_ATTRIBUTES);
    // The renames above have already raised the counter, so only the difference counts. "beta"
    // completes to beta.dat, the present name: that is a success without a file operation.
    int calls = FileOperationSpy::calls;
    window->extensionsShown = false;
    EXPECT_TRUE(model.find(L"beta.dat")->rename(String(L"beta"))) << "the same name";
    EXPECT_EQ(FileOperationSpy::calls, calls);
}

TEST_F(FolderModel, ChangeRecordsAddRemoveAndRenameImmediateChildren)
{
    FolderManager::Notification record;
    makeFile(L"new.txt", 3, 9);
    record.event = SHCNE_CREATE;
    record.id1 = ItemIDList::fromPath(String(at(L"new.txt").c_str()));
    // Set before the record arrives, so the new item has to be inserted by name.
    model.setSortKey(FolderManager::SortName);
    model.update(record);
    model.update(record);
    std::vector<std::wstring> names = model.names();
    ASSERT_EQ(std::count(names.begin(), names.end(), L"new.txt"), 1) << "a second record adds nothing";
    // Inserted at its sorted place.
    model.sortItems();
    EXPECT_EQ(model.names(), names);

    // Rename: the item takes the new identifier.
    MoveFileW(at(L"new.txt").c_str(), at(L"newer.txt").c_str());
    // Only the event and id2 change. id1 still holds the identifier of new.txt, taken while that
    // file existed, and is what the model finds the item by.
    record.event = SHCNE_RENAMEITEM;
    record.id2 = ItemIDList::fromPath(String(at(L"newer.txt").c_str()));
    // Remembered to check that the item found under the new name was told of the rename exactly
    // once.
    int renames = model.find(L"new.txt")->renames;
    model.update(record);
    ASSERT_NE(model.find(L"newer.txt"), nullptr);
    EXPECT_EQ(model.find(L"newer.txt")->renames, renames + 1);

    // A grandchild's record is ignored.
    makeFile(L"sub\\deep.txt", 1, 1);
    FolderManager::Notification deep;
    deep.event = SHCNE_CREATE;
    deep.id1 = ItemIDList::fromPath(String(at(L"sub\\deep.txt").c_str()));
    // Taken after the rename, so it includes newer.txt; the deletion below must lower it by one.
    int count = model.getItemCount();
    model.update(deep);
    EXPECT_EQ(model.getItemCount(), count);

    // Delete.
    FolderManager::Notification gone;
    gone.event = SHCNE_DELETE;
    // The identifier is taken while the file still exists; the file is deleted next, and the model
    // hears of it last.
    gone.id1 = ItemIDList::fromPath(String(at(L"newer.txt").c_str()));
    DeleteFileW(at(L"newer.txt").c_str());
    model.update(gone);
    EXPECT_EQ(model.find(L"newer.txt"), nullptr);
    EXPECT_EQ(model.getItemCount(), count - 1);
    EXPECT_GT(window->wakes, 0);
}

// A record can name the shown folder instead of one of its children. On a rename the model takes
// over the new identifier and keeps its items; on a removal it reports the deletion.
TEST_F(FolderModel, RecordsOfTheFolderItselfFollowARenameAndReportADeletion)
{
    TestFolder inner;
    inner.show(at(L"sub"));
    ItemIDList before = inner.getFolderId();
    ASSERT_TRUE(MoveFileW(at(L"sub").c_str(), at(L"moved").c_str()));
    FolderManager::Notification record;
    record.event = SHCNE_RENAMEFOLDER;
    record.id1 = before;
    // Made after the move, when the new path exists.
    record.id2 = ItemIDList::fromPath(String(at(L"moved").c_str()));
    int changes = inner.itemChanges;
    inner.update(record);
    EXPECT_TRUE(FolderShared::sameList(inner.getFolderId(), record.id2));
    EXPECT_EQ(inner.itemChanges, changes) << "no reload";
    wchar_t name[MAX_PATH];
    EXPECT_EQ(std::wstring(inner.getParsingName(name)), at(L"moved"));

    FolderManager::Notification deleted;
    deleted.event = SHCNE_RMDIR;
    // The folder still exists on disk here, so the report comes from the record alone.
    deleted.id1 = inner.getFolderId();
    inner.update(deleted);
    EXPECT_EQ(inner.folderDeletions, 1);
    inner.clear();
}

TEST_F(FolderModel, WatchBringsAFileMadeByAnotherProcess)
{
    // CreateProcessW may write into its command line, so the text lives in a string that can be
    // changed and not in a literal.
    std::wstring command = L"cmd.exe /c echo made> \"" + at(L"other.txt") + L"\"";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process));
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Tells a failed command apart from a watch that missed the file.
    ASSERT_NE(GetFileAttributesW(at(L"other.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(waitFor(model, L"other.txt", true));
    DeleteFileW(at(L"other.txt").c_str());
    EXPECT_TRUE(waitFor(model, L"other.txt", false));
    ASSERT_TRUE(MoveFileW(at(L"gamma.txt").c_str(), at(L"omega.txt").c_str()));
    EXPECT_TRUE(waitFor(model, L"omega.txt", true));
    // Checked without another wait: by the time the new name shows, the old one must be gone as
    // well.
    EXPECT_EQ(model.find(L"gamma.txt"), nullptr);
}

// More changes at once than one read of the watch holds: the folder is read again, so every
// file shows.
TEST_F(FolderModel, ABurstOfNewFilesBeyondOneWatchReadShowsEveryFile)
{
    const int count = 1200;
    for (int i = 0; i < count; ++i)
        makeFile(L"burst " + std::to_wstring(i) + L".txt", 1, 1);
    bool all = false;
    // Polls for up to 20 seconds. The unsigned subtraction stays right when the tick count wraps
    // round to 0.
    for (DWORD start = GetTickCount(); !all && GetTickCount() - start < 20000; Sleep(50)) {
        model.updateIfChanged();
        // The first, a middle and the last file serve as a quick sign that the reading is
        // finished; the count below then covers all 1200.
        all = model.find(L"burst 0.txt") && model.find(L"burst 599.txt") &&
              model.find((L"burst " + std::to_wstring(count - 1) + L".txt").c_str());
    }
    EXPECT_TRUE(all);
    const std::vector<std::wstring> names = model.names();
    EXPECT_EQ(count, std::count_if(names.begin(), names.end(),
                                   [](const std::wstring& name) { return name.rfind(L"burst ", 0) == 0; }));
}

// A save through a temporary file: the new content is written beside the file and renamed over
// it. One item stays for the file, the one shown before (so its place is kept), both when the
// watch reports the rename and when the shell's record names it.
TEST_F(FolderModel, ARenameOverAShownFileLeavesItsOneItem)
{
    struct Case {
        const char* how;
        bool byRecord;
    } cases[] = {{"the folder watch", false}, {"a change record", true}};
    for (const Case& c : cases) {
        // The address is kept to prove that the same item remains, and not a new one with an equal
        // name.
        TestItem* shown = model.find(L"alpha.txt");
        ASSERT_NE(nullptr, shown) << c.how;
        makeFile(L"alpha.txt.tmp", 2048, 7);
        // The temporary file must already be shown, so that the rename meets two existing items,
        // one of which has to go.
        ASSERT_TRUE(waitFor(model, L"alpha.txt.tmp", true)) << c.how;
        FolderManager::Notification record;
        record.event = SHCNE_RENAMEITEM;
        // Taken before the move, while the temporary file still exists.
        record.id1 = ItemIDList::fromPath(String(at(L"alpha.txt.tmp").c_str()));
        ASSERT_TRUE(MoveFileExW(at(L"alpha.txt.tmp").c_str(), at(L"alpha.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
        record.id2 = ItemIDList::fromPath(String(at(L"alpha.txt").c_str()));
        // In the second case the watch sees the same rename too, so the model hears of it twice
        // and must still end up with one item.
        if (c.byRecord)
            model.update(record);
        EXPECT_TRUE(waitFor(model, L"alpha.txt.tmp", false)) << c.how;
        // Allows some 200 ms for late reports of the watch, which could otherwise add a second
        // alpha.txt after the check.
        for (int i = 0; i < 10; ++i) {
            model.updateIfChanged();
            Sleep(20);
        }
        const std::vector<std::wstring> names = model.names();
        EXPECT_EQ(1, std::count(names.begin(), names.end(), L"alpha.txt")) << c.how;
        EXPECT_EQ(shown, model.find(L"alpha.txt")) << "the item shown before stays: " << c.how;
    }
}

TEST_F(FolderModel, ShellNotificationsOfThisProcessArriveThroughTheRecursiveRegistration)
{
    // A message of 0 means that the model has no registration, and nothing could arrive.
    ASSERT_NE(model.getNotifyMessage(), 0);
    makeFile(L"told.txt", 1, 1);
    ItemIDList told = ItemIDList::fromPath(String(at(L"told.txt").c_str()));
    // SHCNF_FLUSH makes the call return only after the notification has been handed on; deliver()
    // then brings the message to the model.
    SHChangeNotify(SHCNE_CREATE, SHCNF_IDLIST | SHCNF_FLUSH, told.getRaw(), nullptr);
    if (window->deliver(3000) == 0)
        GTEST_SKIP() << "Wine delivered no creation record within 3 s (it comes with a later notification)";
    EXPECT_NE(model.find(L"told.txt"), nullptr);
}

// One window has eight messages for its models, WM_USER + 10 to WM_USER + 17. A model beyond that
// gets 0 and can register again once another model has been destroyed.
TEST(FolderModelSlots, ANinthModelInOneWindowGetsNoMessage)
{
    FakeWindow window;
    ItemsTest::currentWindow = &window;
    // This test runs without the fixture, so it provides the window and the lookup for it before
    // the first model is created.
    FolderManager::windowOfRoom = [](FolderRoom*) -> FolderWindow* { return ItemsTest::currentWindow; };
    std::vector<TestFolder*> models;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    for (int i = 0; i < 9; ++i) {
        models.push_back(new TestFolder);
        models.back()->setFolder(ItemIDList::fromPath(String(temp)));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(models[size_t(i)]->getNotifyMessage(), WM_USER + 10 + i);
    EXPECT_EQ(models[8]->getNotifyMessage(), 0);
    // Destroying the first model frees WM_USER + 10, which the ninth then gets when it registers
    // again.
    delete models[0];
    models[8]->registerNotifications();
    EXPECT_EQ(models[8]->getNotifyMessage(), WM_USER + 10);
    // Starts at 1 because the first model is already deleted.
    for (size_t i = 1; i < models.size(); ++i)
        delete models[i];
    // The window is a local variable, so the shared pointer must not outlive this test.
    ItemsTest::currentWindow = nullptr;
}

TEST_F(FolderModel, HistoryDropsForwardEntriesAndIgnoresTheEnds)
{
    ItemIDList start = model.getFolderId();
    ItemIDList sub = ItemIDList::fromPath(String(at(L"sub").c_str()));
    ItemIDList zoo = ItemIDList::fromPath(String(at(L"zoo").c_str()));
    // Only the starting folder is in the history, so there is nothing to go back to and the
    // position stays 0.
    model.back();
    EXPECT_EQ(model.getHistoryPos(), 0);
    model.navigateTo(sub, true, nullptr);
    model.navigateTo(zoo, true, nullptr);
    EXPECT_EQ(model.getHistoryCount(), 3);
    // The history is now start, sub, zoo with position 2, the last entry, so going forward does
    // nothing.
    model.forward();
    EXPECT_EQ(model.getHistoryPos(), 2);
    model.back();
    model.back();
    EXPECT_TRUE(FolderShared::sameList(model.getFolderId(), start));
    // From position 0 this drops sub and the old zoo entry and adds a new one: start, zoo, with
    // position 1. The next forward() is again at the end and changes nothing.
    model.navigateTo(zoo, true, nullptr);
    EXPECT_EQ(model.getHistoryCount(), 2);
    model.forward();
    EXPECT_EQ(model.getHistoryPos(), 1);
    EXPECT_TRUE(FolderShared::sameList(model.getFolderId(), zoo));
}

} // namespace
