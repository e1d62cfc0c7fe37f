// The folder model's commands: selection by outline and by typed character, cut and copy
// marks, deleting, moving, link names, drag answers and the desktop's menu.
#include "ItemsFixture.h"

#include "core/ArrayHeap.h"
#include "items/FolderShared.h"
#include "platform/DialogMenu.h"
#include "StandInProcess.h"

#include <shlobj.h>

namespace {

// The fixture shows a scratch folder of four small files and one subfolder, and the tests run
// commands on the selection made there. Results are read back through selected(), the item states,
// the clipboard, or the file operations that FileOperationSpy records. The entries are made before
// show(), so the model has them from the start and no test has to wait for them to appear.
class FolderCommands : public ItemsTest
{
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        for (const wchar_t* name : {L"apple.txt", L"Banana.txt", L"berry.txt", L"cherry.txt"})
            makeFile(name, 10);
        CreateDirectoryW(at(L"dir").c_str(), nullptr);
        model.show(folder);
    }

    void TearDown() override
    {
        model.clear();
        ItemsTest::TearDown();
    }

    // Names come in the model's order, not in the order of selection. Expected lists therefore put
    // dir before the files, and Banana.txt between apple.txt and berry.txt.
    std::vector<std::wstring> selected()
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < model.getItemCount(); ++i) {
            if (model.item(i)->isSelected())
                names.push_back(model.item(i)->name());
        }
        return names;
    }

    // find() is dereferenced without a check, so the names must be ones the model shows. The
    // delete test relies on two names staying selected together.
    void selectOnly(std::initializer_list<const wchar_t*> names)
    {
        model.unselectAll();
        for (const wchar_t* name : names)
            model.find(name)->setSelected(true, false);
    }

    TestFolder model;
};

// The match is on the first letter and respects case. The search starts behind the selected item
// and wraps round: from cherry.txt an 'a' reaches the end and comes back to apple.txt. Without
// another match the selection stays, as with 'z', or with 'a' on apple.txt itself.
TEST_F(FolderCommands, TypedCharacterSelectsTheNextMatchingItem)
{
    struct Case
    {
        std::vector<const wchar_t*> before;
        wchar_t typed;
        std::vector<std::wstring> after;
    };
    const std::vector<Case> cases = {
        {{}, L'b', {L"berry.txt"}},
        {{}, L'B', {L"Banana.txt"}},
        {{L"Banana.txt"}, L'b', {L"berry.txt"}},
        {{L"berry.txt"}, L'B', {L"Banana.txt"}},
        {{L"cherry.txt"}, L'a', {L"apple.txt"}},
        {{L"apple.txt"}, L'z', {L"apple.txt"}},
        {{L"apple.txt"}, L'a', {L"apple.txt"}},
    };
    for (const Case& c : cases) {
        model.unselectAll();
        for (const wchar_t* name : c.before)
            model.find(name)->setSelected(true, true);
        model.selectByCharacter(c.typed);
        // The cast makes the failure message show the letter; a wchar_t does not print as a
        // character on a narrow stream.
        EXPECT_EQ(selected(), c.after) << char(c.typed);
    }
    // In a room folder items without a 3D object are passed over.
    model.roomFolder = true;
    model.unselectAll();
    // berry.txt is the only name with a small b, so once it has no anchor nothing can match and
    // the selection stays empty.
    model.find(L"berry.txt")->hasAnchor = false;
    model.selectByCharacter(L'b');
    EXPECT_EQ(selected(), std::vector<std::wstring>{});
}

TEST_F(FolderCommands, OutlineSelectsItemsWhoseProjectionLiesInside)
{
    // Against the outline from 0 to 100 in x and y, berry.txt at x 150 lies outside. cherry.txt
    // shares x and y with Banana.txt but has z 200: the plain folder selects it, the room folder
    // does not.
    const std::pair<const wchar_t*, vec3d> anchors[] = {
        {L"apple.txt", vec3d(10, 10, 0)},  {L"Banana.txt", vec3d(50, 50, 0)}, {L"berry.txt", vec3d(150, 50, 0)},
        {L"cherry.txt", vec3d(50, 50, 200)}, {L"dir", vec3d(90, 90, 0)},
    };
    for (const auto& a : anchors)
        model.find(a.first)->anchor = a.second;
    ArrayHeap<vec2d> outline(4);
    *outline.at(0) = vec2d(0, 0);
    *outline.at(1) = vec2d(100, 0);
    *outline.at(2) = vec2d(100, 100);
    *outline.at(3) = vec2d(0, 100);
    // Selected beforehand to show that a call that is not additive drops the earlier selection:
    // berry.txt is missing from the result.
    model.find(L"berry.txt")->setSelected(true, false);
    model.selectInOutline(outline, false);
    EXPECT_EQ(selected(), (std::vector<std::wstring>{L"dir", L"apple.txt", L"Banana.txt", L"cherry.txt"}));
    // A room folder leaves out items that an open space covers; additive keeps the rest.
    model.roomFolder = true;
    // Clears cherry.txt from the first half, which the additive call below would otherwise keep.
    model.unselectAll();
    model.find(L"berry.txt")->setSelected(true, false);
    model.selectInOutline(outline, true);
    EXPECT_EQ(selected(), (std::vector<std::wstring>{L"dir", L"apple.txt", L"Banana.txt", L"berry.txt"}));
}

// Calls the static containment test directly, without a model or window.
TEST(Outline, ContainsPointsInsideLassosOfEitherWindingAndWithNotches)
{
    // A square drawn both ways round, and an L-shaped lasso whose notch is outside.
    const std::vector<vec2d> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<vec2d> reversed(square.rbegin(), square.rend());
    // The arms cover x 0 to 100 with y 0 to 40, and x 0 to 40 with y 0 to 100. The notch point
    // (80, 80) is inside the bounding box but in neither arm, so a test of the box alone would
    // fail. The point (20, 40) is level with two vertices and an edge, where counting edge
    // crossings can easily count one twice or not at all.
    const std::vector<vec2d> ell = {{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}};
    const struct
    {
        const char* name;
        const std::vector<vec2d>* outline;
        vec2d point;
        bool inside;
    } cases[] = {
        {"square, centre", &square, {50, 50}, true},
        {"square, right of it", &square, {150, 50}, false},
        {"square, above it", &square, {50, -10}, false},
        {"reversed square, centre", &reversed, {50, 50}, true},
        {"reversed square, left of it", &reversed, {-5, 50}, false},
        {"L, the bottom arm", &ell, {80, 20}, true},
        {"L, the left arm", &ell, {20, 80}, true},
        {"L, the corner", &ell, {20, 20}, true},
        {"L, the notch", &ell, {80, 80}, false},
        {"L, level with a vertex", &ell, {20, 40}, true},
    };
    for (const auto& c : cases) {
        ArrayHeap<vec2d> outline(int(c.outline->size()));
        for (int i = 0; i < outline.getCount(); ++i)
            *outline.at(i) = (*c.outline)[size_t(i)];
        EXPECT_EQ(c.inside, FolderManager::outlineContains(outline, c.point)) << c.name;
    }
}

// The marks are read from the clipboard by refreshClipboardState(), so a refresh follows each
// change before the states are checked.
TEST_F(FolderCommands, CutAndCopyMarkTheItemsOnTheClipboard)
{
    selectOnly({L"apple.txt", L"cherry.txt"});
    model.cutSelected();
    model.refreshClipboardState();
    for (int i = 0; i < model.getItemCount(); ++i) {
        // The selection survives the cut and serves as the expected value: apple.txt and
        // cherry.txt must carry the mark, the other three items must not.
        bool chosen = model.item(i)->isSelected();
        EXPECT_EQ((model.item(i)->getState() & FolderManager::Item::StateCut) != 0, chosen)
            << narrow(model.item(i)->name());
        EXPECT_EQ(model.item(i)->getState() & FolderManager::Item::StateCopied, 0);
    }
    selectOnly({L"berry.txt"});
    // The copy replaces what the cut had put on the clipboard, so apple.txt has to lose its mark
    // at the next refresh.
    model.copySelected();
    model.refreshClipboardState();
    EXPECT_TRUE(model.find(L"berry.txt")->getState() & FolderManager::Item::StateCopied);
    EXPECT_FALSE(model.find(L"apple.txt")->getState() & FolderManager::Item::StateCut);
    // The clipboard is emptied behind the model's back; the next refresh must notice it and drop
    // the copy mark.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    model.refreshClipboardState();
    EXPECT_FALSE(model.find(L"berry.txt")->getState() & FolderManager::Item::StateCopied);
}

// The hook below is a lambda without captures, so it reaches the model and hands back its result
// through these two variables.
FolderManager* nested = nullptr;
// Starts at a value that differs from the expected 0, so a hook that never ran fails the test.
int nestedResult = -1;

// The results checked here are 1 when nothing is selected or the user aborts, 2 when the deletion
// is done and 0 when another one is still running. A first argument of true adds FOF_ALLOWUNDO to
// the flags.
TEST_F(FolderCommands, DeleteSendsTheSelectedFilesToTheTrash)
{
    FileOperationSpy spy;
    model.unselectAll();
    EXPECT_EQ(model.deleteSelected(true, false), 1);
    EXPECT_EQ(FileOperationSpy::calls, 0) << "nothing selected: no shell operation";

    selectOnly({L"apple.txt", L"dir"});
    nested = &model;
    // Runs while the outer file operation is in progress and tries to delete the same selection
    // again.
    FileOperationSpy::during = [] { nestedResult = nested->deleteSelected(true, false); };
    EXPECT_EQ(model.deleteSelected(true, false), 2);
    EXPECT_EQ(nestedResult, 0) << "a deletion inside a deletion is refused";
    // Both items go to the shell in one operation, and the refused inner call starts none.
    EXPECT_EQ(FileOperationSpy::calls, 1);
    EXPECT_EQ(FileOperationSpy::lastFunction, UINT(FO_DELETE));
    EXPECT_EQ(FileOperationSpy::lastFlags, FOF_SIMPLEPROGRESS | FOF_ALLOWUNDO);
    EXPECT_EQ(FileOperationSpy::sources, (std::vector<std::wstring>{at(L"dir"), at(L"apple.txt")}));
    EXPECT_EQ(GetFileAttributesW(at(L"apple.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(at(L"dir").c_str()), INVALID_FILE_ATTRIBUTES);
    // Three calls have been made by now, but only the one that deleted something may reset the
    // window.
    EXPECT_EQ(window->resets, 1);

    // Aborted by the user: 1, and a room folder puts the objects back.
    FileOperationSpy::during = nullptr;
    FileOperationSpy::abort = true;
    model.roomFolder = true;
    selectOnly({L"cherry.txt"});
    EXPECT_EQ(model.deleteSelected(false, true), 1);
    EXPECT_EQ(FileOperationSpy::lastFlags, FOF_SIMPLEPROGRESS);
    EXPECT_NE(GetFileAttributesW(at(L"cherry.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Registered items are no files, so the command reports 2, as for a finished deletion, without
// asking the shell for anything.
TEST_F(FolderCommands, OnlySystemItemsToDeleteAskNoFileOperation)
{
    TestFolder desktop;
    desktop.setFolder(ItemIDList::fromSpecialFolder(CSIDL_DESKTOP));
    desktop.reload();
    TestItem* system = nullptr;
    for (int i = 0; i < desktop.getItemCount() && !system; ++i) {
        if (desktop.item(i)->isSystemItem())
            system = desktop.item(i);
    }
    if (!system)
        GTEST_SKIP() << "the desktop shows no registered item";
    FileOperationSpy spy;
    system->setSelected(true, false);
    EXPECT_EQ(desktop.deleteSelected(true, false), 2);
    EXPECT_EQ(FileOperationSpy::calls, 0);
    desktop.clear();
}

TEST_F(FolderCommands, MoveMovesFilesAndLinksSystemItems)
{
    FileOperationSpy spy;
    ArrayHeap<ItemIDList> ids(2);
    model.find(L"apple.txt")->getFullId(*ids.at(0));
    model.find(L"berry.txt")->getFullId(*ids.at(1));
    EXPECT_TRUE(model.moveItemsTo(ids, String(at(L"dir").c_str()), ItemIDList()))
        << narrow(FileOperationSpy::sources.empty() ? L"" : FileOperationSpy::sources[0]);
    EXPECT_NE(GetFileAttributesW(at(L"dir\\apple.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(at(L"dir\\berry.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(FileOperationSpy::lastFunction, UINT(FO_MOVE));
    // FOF_MULTIDESTFILES means that the target list names one destination per source instead of a
    // single folder. FOF_NORECURSEREPARSE keeps the shell from descending into reparse points.
    EXPECT_EQ(FileOperationSpy::lastFlags, FOF_ALLOWUNDO | FOF_NORECURSEREPARSE | FOF_MULTIDESTFILES);
    // A registered item (kind 4) becomes a link on the user's desktop; nothing is moved.
    FileOperationSpy::calls = 0;
    ArrayHeap<ItemIDList> system(1);
    *system.at(0) = ItemIDList::fromPath(String(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    // Stops the test here if the item has another kind, since the link checks below hold only for
    // kind 4.
    ASSERT_EQ(testClassify(*system.at(0), nullptr), 4);
    wchar_t name[MAX_PATH] = L"";
    system.at(0)->getDisplayName(name, SHGDN_NORMAL);
    wchar_t desktop[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    // The path must be worked out before the move: makeLinkPath() picks an unused name, so once
    // the link exists it would answer with a numbered one.
    String expected = FolderManager::makeLinkPath(String(desktop), name);
    EXPECT_TRUE(model.moveItemsTo(system, String(at(L"dir").c_str()), ItemIDList()));
    EXPECT_EQ(FileOperationSpy::calls, 0);
    EXPECT_NE(GetFileAttributesW(expected.getText()), INVALID_FILE_ATTRIBUTES) << narrow(expected.getText());
    // The link lies on the user's desktop, outside the scratch folder, so the test removes it
    // itself.
    DeleteFileW(expected.getText());
}

TEST_F(FolderCommands, LinkNamesAreLegalAndUnused)
{
    // Occupies the plain name, so the display name "Taken" has to move on to "Taken (2).lnk".
    makeFile(L"Taken.lnk", 1);
    struct Case
    {
        const wchar_t* display;
        const wchar_t* file;
    };
    // An ampersand is dropped and each character that is illegal in file names becomes an
    // underscore: in "a<b>|c?*" the pairs ">|" and "?*" give two each, hence "a_b__c__". Trailing
    // dots go, leading ones stay, and a name left empty, as from "&", becomes "_".
    const Case cases[] = {
        {L"My &Files", L"My Files.lnk"}, {L"/", L"_.lnk"},           {L"C:\\", L"C__.lnk"},
        {L"a<b>|c?*", L"a_b__c__.lnk"},  {L"Taken", L"Taken (2).lnk"}, {L"dots...", L"dots.lnk"},
        {L"&", L"_.lnk"},               {L"..\\up", L".._up.lnk"},
    };
    for (const Case& c : cases) {
        String path = FolderManager::makeLinkPath(String(folder.c_str()), c.display);
        EXPECT_EQ(std::wstring(path.getText()), at(c.file)) << narrow(c.display);
    }
}

TEST_F(FolderCommands, DragContinuesOutsideAndCancelsOverItsOwnWindow)
{
    RECT area;
    GetWindowRect(window->handle, &area);
    SetCursorPos(area.left + 20, area.top + 20);
    POINT cursor;
    GetCursorPos(&cursor);
    // Another window may lie on top, or the cursor may not have moved; the answers below would
    // then say nothing about the model.
    if (WindowFromPoint(cursor) != window->handle)
        GTEST_SKIP() << "the test window is not under the cursor";
    EXPECT_EQ(model.queryContinueDrag(), DRAGDROP_S_CANCEL);
    TestFolder space;
    model.setDropTarget(&space);
    EXPECT_EQ(model.queryContinueDrag(), S_OK) << "a virtual space takes the drop";
    space.roomFolder = true;
    EXPECT_EQ(model.queryContinueDrag(), DRAGDROP_S_CANCEL);
    // With no drop target left, the last answer depends on the cursor's place alone. It also keeps
    // the model from holding a pointer to space, which is destroyed before the model.
    model.setDropTarget(nullptr);
    window->dialog = window->handle;
    SetCursorPos(area.right + 200, area.bottom + 200);
    EXPECT_EQ(model.queryContinueDrag(), S_OK);
}

TEST_F(FolderCommands, ItemMenuOffersRenameOnlyForOrdinaryItems)
{
    auto saved = DialogMenu::trackPopup;
    // Static because the hook is a plain function pointer and its lambda can capture nothing. It
    // outlives one run of the test, so it is cleared first.
    static std::vector<int> renameFound;
    renameFound.clear();
    // Stands in for the popup call: it looks at the finished menu and returns 0 at once, so no
    // menu opens and the test waits for no user. It counts entries, so a second Rename entry would
    // fail the test too.
    DialogMenu::trackPopup = [](HMENU menu, UINT, int, int, int, HWND, const RECT*) CALLBACK -> BOOL {
        int count = GetMenuItemCount(menu);
        int found = 0;
        for (int i = 0; i < count; ++i)
            found += GetMenuItemID(menu, i) == UINT(FolderManager::commandRename) ? 1 : 0;
        renameFound.push_back(found);
        return 0;
    };
    TestItem* item = model.find(L"apple.txt");
    item->setSelected(true, false);
    model.showItemMenu(item);
    EXPECT_EQ(window->menuItem, static_cast<void*>(item));
    DialogMenu plain;
    plain.reset();
    // Without an item the menu stays empty.
    model.appendItemMenu(window, plain, nullptr);
    EXPECT_EQ(GetMenuItemCount(plain.getMenu()), 0);
    // Restored before the ASSERT, which leaves the test on failure and would keep the hook in
    // place for later tests.
    DialogMenu::trackPopup = saved;
    ASSERT_EQ(renameFound.size(), 1u);
    EXPECT_EQ(renameFound[0], 1);
}

TEST_F(FolderCommands, DesktopMenuIsAskedOfTheShellWindow)
{
    HWND shell = GetShellWindow();
    // Declared outside the condition so that it lasts until the end of the test, beyond the block
    // that may start it.
    StandInProcess standIn;
    if (!shell || !IsWindow(shell)) {
        if (standIn.start())
            standIn.waitForProgman();
        // Waits up to 5 seconds, 100 rounds of 50 ms, for a shell window to be registered.
        for (int i = 0; i < 100 && !(shell = GetShellWindow()); ++i)
            Sleep(50);
    }
    wchar_t className[32] = L"";
    if (shell)
        GetClassNameW(shell, className, 32);
    if (!shell || wcscmp(className, L"Progman") != 0)
        GTEST_SKIP() << "no desktop stand-in holds the shell window";
    // The property holds a plain number in place of a handle; a missing property reads as 0.
    INT_PTR before = reinterpret_cast<INT_PTR>(GetPropW(shell, L"QuorvelContextMenus"));
    TestFolder desktop;
    desktop.setFolder(ItemIDList::fromSpecialFolder(CSIDL_DESKTOP));
    desktop.showFolderMenu();
    INT_PTR after = before;
    // The counter may rise only after showFolderMenu() has returned, so it is polled for up to 2
    // seconds. The loop ends at the first change, and the check then asks for exactly one more.
    for (int i = 0; i < 100 && after == before; ++i) {
        Sleep(20);
        after = reinterpret_cast<INT_PTR>(GetPropW(shell, L"QuorvelContextMenus"));
    }
    EXPECT_EQ(after, before + 1);
    EXPECT_GT(window->wakes, 0);
    desktop.clear();
}

} // namespace
