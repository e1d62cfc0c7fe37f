// The command table: every entry's port method with the menu context and the hand-over to
// decoration functions; the background menu read through the menu seam, and the decoration
// packages' grouping.
#include "InputFixture.h"
#include "../menubar/TestPackage.h"

#include "core/DynArray.h"
#include "platform/DialogMenu.h"

#include <functional>
#include <set>

namespace {

using WindowCommands::MenuPackage;
// Port calls in the order they were made, each written as the method name with its arguments in
// brackets. Comparing two of these lists therefore checks the order as well as the calls.
typedef std::vector<std::string> Calls;

// One entry of a shown menu, with its sub-menu's entries.
struct Entry
{
    std::wstring text;
    UINT id;
    bool greyed;
    bool separator;
    // Empty for a plain command. The helpers below tell a command from a sub-menu title by this,
    // not by the identifier.
    std::vector<Entry> sub;
};

// Copies the menu level by level, calling itself for each sub-menu. The result holds no menu
// handles, so it can still be read after the menu has been destroyed.
std::vector<Entry> readMenu(HMENU menu)
{
    std::vector<Entry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Zeroed anew for each entry, so an entry without text reads as an empty string instead of
        // keeping the previous entry's text.
        wchar_t text[600] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
        info.dwTypeData = text;
        // One less than the buffer, so the last element stays zero and a longer text is cut but
        // still terminated.
        info.cch = 599;
        // TRUE makes the index a position. Separators and titles need not have identifiers of
        // their own, so a lookup by identifier could miss them.
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        // MFS_GRAYED covers two bits, so an entry that is merely disabled counts as greyed too.
        Entry entry{text, info.wID, (info.fState & MFS_GRAYED) != 0, (info.fType & MFT_SEPARATOR) != 0, {}};
        if (info.hSubMenu)
            entry.sub = readMenu(info.hSubMenu);
        entries.push_back(entry);
    }
    return entries;
}

// Global because the replaced popup function is a plain function pointer and has no argument
// through which a test could pass its own storage.
std::vector<Entry> shownMenu;
// Takes the place of the popup call: it copies the menu while it exists and returns at once, so no
// test waits for a click. The 0 stands for no command chosen.
BOOL WINAPI readShownMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    shownMenu = readMenu(menu);
    return 0;
}

// Lists the commands of one level in menu order. Separators and titles with sub-menus are left
// out, and the sub-menus are not entered, so a test checks each level separately.
std::vector<UINT> idsOf(const std::vector<Entry>& entries)
{
    std::vector<UINT> ids;
    for (const Entry& e : entries)
        if (!e.separator && e.sub.empty())
            ids.push_back(e.id);
    return ids;
}

// Searches depth first and returns the first command with the identifier, or null. The pointer
// leads into the given list, so for shownMenu it is valid only until the next menu is read.
const Entry* findById(const std::vector<Entry>& entries, UINT id)
{
    for (const Entry& e : entries) {
        if (!e.separator && e.sub.empty() && e.id == id)
            return &e;
        if (const Entry* inner = findById(e.sub, id))
            return inner;
    }
    return nullptr;
}

// Builds a package that can be added; a test that needs a greyed one changes the flag afterwards.
// With menuName set and an empty category, the package is still grouped instead of standing among
// the plain entries.
MenuPackage package(const wchar_t* name, const wchar_t* category, int categoryId, bool menuName = false)
{
    return MenuPackage{String(name), String(category), categoryId, menuName, true};
}

// Lets tests open the real background menu and read it from shownMenu. The popup function is
// shared by the whole process, so it is swapped in for each test and put back afterwards.
class WindowCommandTable : public InputWindow
{
protected:
    void SetUp() override
    {
        InputWindow::SetUp();
        // What the background menu asks and does.
        ports.expect({"shownDesign", "roomCount", "isCameraPositionGreyed", "listDesigns", "listDecorationPackages",
                      "wake"});
        previousTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = readShownMenu;
        // Without this, a test whose menu did not open would read the entries of the test before
        // it.
        shownMenu.clear();
    }
    void TearDown() override
    {
        // Put back before the base fixture takes its part down, the reverse of the order in SetUp.
        // Later tests in the same process would otherwise still get the reading function.
        DialogMenu::trackPopup = previousTrack;
        InputWindow::TearDown();
    }

    BOOL(WINAPI* previousTrack)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
};

// The context objects of the command tests, each a name in the recorded calls.
class WindowCommandContext : public WindowCommandTable
{
protected:
    // One bit per context field, so fields can be combined and removed: all & ~decoration is 63 -
    // 4 = 59, every field but the decoration. Inside this fixture the name package means the bit
    // and hides the function above.
    enum Field { none = 0, room = 1, design = 2, decoration = 4, package = 8, folder = 16, item = 32, all = 63 };

    void SetUp() override
    {
        WindowCommandTable::SetUp();
        // The ports write these names where a call takes one of the pointers, which is how
        // renameRoom(room) in the table can match.
        ports.name(someRoom(), "room");
        ports.name(&someDesign, "design");
        ports.name(someDecoration(), "decoration");
        ports.name(&somePackage, "package");
        ports.name(someFolder(), "folder");
        ports.name(&objects[3], "item");
    }

    // Sets the window's own context to exactly the given fields. It is cleared first, so nothing
    // is left over from the command before.
    void fill(int fields)
    {
        Window::MenuContext& context = window->getMenuContext();
        context.clear();
        context.room = (fields & room) ? someRoom() : nullptr;
        context.design = (fields & design) ? &someDesign : nullptr;
        context.decoration = (fields & decoration) ? someDecoration() : nullptr;
        context.decorationPackage = (fields & package) ? &somePackage : nullptr;
        context.folder = (fields & folder) ? someFolder() : nullptr;
        context.item = (fields & item) ? &objects[3] : nullptr;
    }
    // Has to name every field that fill sets; a field added there but not here would go unnoticed
    // when a command fails to clear it.
    bool contextEmpty()
    {
        const Window::MenuContext& c = window->getMenuContext();
        return !c.room && !c.design && !c.decoration && !c.decorationPackage && !c.folder && !c.item;
    }
    // Runs the command with only the expected calls allowed (and Paste's question, answered
    // no); the calls made.
    Calls run(int id, const Calls& expected, int fields)
    {
        // Withdraws what earlier runs and SetUp allowed, so it must come before expectCalls adds
        // the calls of this command.
        ports.expectNothing();
        ports.answer("pasteIntoSpace", 0);
        ports.expectCalls(expected);
        // Drops the calls of the previous run, as the returned list is compared as a whole.
        ports.acts.clear();
        fill(fields);
        // False is the answer for every identifier run through here, known or unknown. Exit
        // answers true and so has a test of its own.
        EXPECT_FALSE(window->onCommand(id)) << id;
        return ports.acts;
    }

    // The three pointers serve only as distinct identities. No such object exists behind them, so
    // code under test may compare them or pass them to a port but must not read through them.
    Room* someRoom() { return reinterpret_cast<Room*>(&objects[0]); }
    Decoration* someDecoration() { return reinterpret_cast<Decoration*>(&objects[1]); }
    FolderManager* someFolder() { return reinterpret_cast<FolderManager*>(&objects[2]); }

    // The first three elements lend their addresses to the room, the decoration and the folder;
    // the fourth is the item.
    int objects[4] = {};
    // A real object, unlike the room, as its name is read: editDesign is recorded with Blue and
    // not with the pointer's name.
    TestPackage someDesign{String(L"Blue")};
    TestPackage somePackage{String(L"Lamp")};
};

// Every entry of the command table: the context field it needs (bits as in Field), the port
// method it runs with its arguments, and whether it clears the context. Commands of the lists
// hand the identifier to the context decoration's functions first.
const struct CommandCase
{
    int id;
    // 0 means the command runs with an empty context.
    int needs;
    // In the order they must happen, so passCommand stands before the command's own call. For a
    // range, the table lists the first and last identifier, and the argument is the distance from
    // the first: 30029 - 30014 = 15.
    Calls calls;
    bool clears;
} commandCases[] = {
    {30005, 1, {"renameRoom(room)"}, true},
    {30006, 1, {"deleteRoom(room,0)"}, true},
    {30007, 2, {"renameDesign(design)"}, true},
    {30008, 2, {"editDesign(Blue)"}, true},
    {30009, 2, {"deleteDesign(design)"}, true},
    {30010, 8, {"renameDecorationPackage(package)"}, true},
    {30011, 8, {"editDecorationPackage(package)"}, true},
    {30012, 8, {"deleteDecorationPackage(package)"}, true},
    {30013, 4, {"removeDecoration(decoration)"}, true},
    {30014, 4, {"passCommand(decoration,30014)", "chooseStyle(decoration,0)"}, true},
    {30029, 4, {"passCommand(decoration,30029)", "chooseStyle(decoration,15)"}, true},
    {30059, 4, {"passCommand(decoration,30059)", "changeDecorationPackage(decoration,0)"}, true},
    {30074, 4, {"passCommand(decoration,30074)", "changeDecorationPackage(decoration,15)"}, true},
    {30075, 4, {"passCommand(decoration,30075)", "changeDecorationPackage(decoration,0)"}, true},
    {30090, 4, {"passCommand(decoration,30090)", "changeDecorationPackage(decoration,15)"}, true},
    {30091, 0, {"moveCameraToMenuPosition(0)"}, false},
    {30098, 0, {"moveCameraToMenuPosition(7)"}, false},
    {30103, 1, {"openRoomSettings(room)"}, true},
    {30104, 32, {"renameItem(item)"}, true},
    {30105, 16, {"setSortKey(folder,2)"}, true},
    {30106, 16, {"setSortKey(folder,3)"}, true},
    {30107, 16, {"setSortKey(folder,4)"}, true},
    {30108, 16, {"setSortKey(folder,5)"}, true},
    {30109, 16, {"setSortDirection(folder,0)"}, true},
    {30110, 16, {"setSortDirection(folder,1)"}, true},
    {30111, 4, {"passCommand(decoration,30111)", "changeDecorationPackage(decoration,0)"}, true},
    {30142, 4, {"passCommand(decoration,30142)", "changeDecorationPackage(decoration,31)"}, true},
    {30143, 0, {"switchToRoom(0)"}, false},
    {30174, 0, {"switchToRoom(31)"}, false},
    {30175, 0, {"openNewRoom"}, false},
    {30176, 0, {"openCameraControl"}, false},
    {30177, 0, {"openGlobalSettings"}, false},
    {30178, 0, {"openPerformance"}, false},
    {30179, 0, {"switchDesign(0)"}, false},
    {30434, 0, {"switchDesign(255)"}, false},
    {30435, 0, {"createDesign"}, false},
    {30436, 0, {"openShare(0)"}, false},
    {30437, 0, {"openWebPage(page-designs.php)"}, false},
    {30442, 0, {"openWebPage(page-news.php)"}, false},
    {30443, 0, {"openScreenshot"}, false},
    {30444, 0, {"openSuggestionPage"}, false},
    {30445, 0, {"openErrorReportPage"}, false},
    {30446, 0, {"openQuickGuide"}, false},
    {30447, 0, {"openWebPage(page-manual.php)"}, false},
    {30448, 0, {"openWebPage(page-credits.php)"}, false},
    {30449, 0, {"openInfo"}, false},
    {30450, 0, {"addDecoration(0)"}, false},
    {30705, 0, {"addDecoration(255)"}, false},
    {30706, 0, {"createDecoration"}, false},
    {30707, 0, {"openShare(1)"}, false},
    {30708, 0, {"openWebPage(page-decorations.php)"}, false},
    {30712, 0, {"showFolderMenu"}, false},
    {30713, 0, {"createPileAtMenuPoint", "wake"}, false},
    {30714, 4, {"toggleFixation(decoration)", "wake"}, true},
    {30715, 4, {"growDecoration(decoration)", "wake"}, true},
    {30716, 4, {"shrinkDecoration(decoration)", "wake"}, true},
    {30717, 4, {"resetDecorationSize(decoration)", "wake"}, true},
    {30718, 0, {"refreshSpaces", "refreshFolder"}, false},
    {30719, 0, {"arrangeIcons(2,1)"}, false},
    {30720, 0, {"arrangeIcons(4,1)"}, false},
    {30721, 0, {"arrangeIcons(5,1)"}, false},
    {30722, 0, {"arrangeIcons(3,1)"}, false},
    {30723, 0, {"moveSelectionToCursor(2)"}, false},
    {30724, 0, {"moveSelectionToCursor(4)"}, false},
    {30725, 0, {"moveSelectionToCursor(5)"}, false},
    {30726, 0, {"moveSelectionToCursor(3)"}, false},
    {30727, 0, {"arrangeIcons(0,1)", "wake"}, false},
    {30728, 0, {"moveSelectionToCursor(0)", "wake"}, false},
    {30730, 4, {"putDecorationOnFloor(decoration)", "wake"}, true},
    {30731, 0, {"arrangeIcons(1,0)"}, false},
    {30732, 0, {"arrangeIcons(2,0)"}, false},
    {30733, 0, {"arrangeIcons(3,0)"}, false},
    {30734, 0, {"arrangeIcons(4,0)"}, false},
    {30735, 0, {"arrangeIcons(5,0)"}, false},
    {30748, 4, {"passCommand(decoration,30748)", "openLightSettings(decoration,0)"}, true},
    {30779, 4, {"passCommand(decoration,30779)", "openLightSettings(decoration,31)"}, true},
    {30780, 0, {"pasteIntoFolder", "wake"}, false},
    {30789, 0, {"openWebPage(page-forum.php)"}, false},
};

TEST_F(WindowCommandContext, EveryCommandRunsItsPortMethod)
{
    for (const CommandCase& c : commandCases) {
        const Calls made = run(c.id, c.calls, c.needs);
        EXPECT_EQ(c.calls, made) << c.id;
        // A command that needs no field is run with an empty context, so it must find it empty
        // afterwards as well. For the others, the context is empty only if the command cleared it.
        EXPECT_EQ(c.clears || c.needs == none, contextEmpty()) << c.id;
    }
}

TEST_F(WindowCommandContext, WithoutItsContextFieldACommandOnlyHandsOverAndKeepsTheContext)
{
    for (const CommandCase& c : commandCases) {
        if (c.needs == none)
            continue;
        // The decoration of the context still hears the identifier; nothing else runs.
        const Calls expected =
            c.needs == decoration ? Calls{} : Calls{"passCommand(decoration," + std::to_string(c.id) + ")"};
        // Every field but the needed one is set. This shows that a command does not make do with
        // another field, and that the decoration is told even of a room or folder command.
        EXPECT_EQ(expected, run(c.id, expected, all & ~c.needs)) << c.id;
        const Window::MenuContext& context = window->getMenuContext();
        // The second half excuses the field that was left out on purpose. For 30005 the room is
        // missing, so only the decoration can show that the context was kept.
        EXPECT_TRUE(context.room || c.needs == room) << c.id;
        EXPECT_TRUE(context.decoration || c.needs == decoration) << c.id;
    }
}

TEST_F(WindowCommandContext, IdentifiersOutsideTheTableReachOnlyTheContextDecoration)
{
    std::set<int> listed;
    // Every identifier of a listed range runs the range's method.
    const std::pair<int, int> ranges[] = {{30014, 30029}, {30059, 30074}, {30075, 30090}, {30091, 30098},
                                          {30105, 30110}, {30111, 30142}, {30143, 30174}, {30179, 30434},
                                          {30450, 30705}, {30719, 30728}, {30731, 30735}, {30748, 30779}};
    for (const auto& range : ranges)
        for (int id = range.first; id <= range.second; ++id)
            listed.insert(id);
    for (const CommandCase& c : commandCases)
        listed.insert(c.id);
    // Starts after 30000, which is exit and answers true, and runs past the last listed
    // identifier, 30789, to cover the numbers behind the table as well.
    for (int id = 30001; id <= 30800; ++id) {
        if (listed.count(id))
            continue;
        // Tried twice: with an empty context nothing at all may happen, and with a decoration just
        // the hand-over.
        EXPECT_EQ(Calls{}, run(id, {}, none)) << id;
        const Calls handOver = {"passCommand(decoration," + std::to_string(id) + ")"};
        EXPECT_EQ(handOver, run(id, handOver, decoration)) << id;
    }
}

TEST_F(WindowCommandContext, PasteGoesToTheActiveSpaceFirstAndExitAsksTheBrowser)
{
    ports.expectNothing();
    // The space takes the paste, so pasteIntoFolder must not follow and only wake is left. The
    // table's run answers 0 and gets both calls.
    ports.answer("pasteIntoSpace", 1);
    ports.expect({"wake"});
    window->onCommand(30780);
    EXPECT_EQ(Calls{"wake"}, ports.acts);

    const struct
    {
        int blocks;
        Calls calls;
    } exits[] = {{1, {}}, {0, {"quit"}}};
    for (const auto& e : exits) {
        // Also withdraws the wake allowed for the paste above.
        ports.expectNothing();
        ports.answer("browserBlocksExit", e.blocks);
        ports.expectCalls(e.calls);
        ports.acts.clear();
        // With a decoration present, a hand-over before exit would show up as a call that is not
        // expected.
        fill(decoration);
        // True in both rounds, so the result does not tell whether the program quits; the recorded
        // quit does.
        EXPECT_TRUE(window->onCommand(30000));
        EXPECT_EQ(e.calls, ports.acts) << "no hand-over to the decoration either";
    }
}

TEST_F(WindowCommandTable, BackgroundMenuIdsGreyStatesAndCaps)
{
    // With a single room, deleting it must be greyed. The second half of the test sets two rooms
    // and expects the entry to be enabled.
    ports.answer("roomCount", 1);
    ports.designs = {L"Blue silence", L"Red"};
    // Index 1 is Red, so the second design entry is greyed as the one already shown.
    ports.shownDesignIndex = 1;
    // Nothing to paste: the clipboard is the session's, other programs may have left items.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Closed before the menu is built, since a clipboard held open here could not be opened by
    // other code that wants to look into it.
    CloseClipboard();
    window->openBackgroundExtraContextMenu();
    // Stops the test here if the count differs, because the fixed positions below reach up to 14.
    ASSERT_EQ(15u, shownMenu.size());
    // Opening the menu puts the window's room into the context, which the room commands in it
    // need.
    EXPECT_EQ(window->getRoom(), window->getMenuContext().room);

    const std::vector<Entry>& top = shownMenu;
    EXPECT_EQ((std::vector<UINT>{30175, 30006, 30103}), idsOf(top[0].sub));
    EXPECT_TRUE(findById(top, 30006)->greyed);
    EXPECT_EQ((std::vector<UINT>{30091, 30092, 30093, 30094, 30095, 30096, 30097, 30098, 30176}), idsOf(top[1].sub));
    EXPECT_EQ((std::vector<UINT>{30177, 30178}), idsOf(top[2].sub));
    // The designs come first, numbered from 30179 by their index; the fixed commands follow.
    EXPECT_EQ((std::vector<UINT>{30179, 30180, 30008, 30435, 30436, 30437}), idsOf(top[3].sub));
    EXPECT_EQ(L"Blue silence", top[3].sub[0].text);
    EXPECT_FALSE(top[3].sub[0].greyed);
    EXPECT_TRUE(top[3].sub[1].greyed);
    EXPECT_EQ((std::vector<UINT>{30442, 30789, 30443, 30444, 30445, 30446, 30447, 30448, 30449}), idsOf(top[6].sub));
    EXPECT_TRUE(top[7].separator);
    EXPECT_EQ((std::vector<UINT>{30731, 30732, 30733, 30734, 30735}), idsOf(top[8].sub));
    EXPECT_EQ(30718u, top[10].id);
    // The shortcut is five characters long with its leading space, so the check does not depend on
    // the words before it.
    EXPECT_EQ(L" (F5)", top[10].text.substr(top[10].text.size() - 5));
    EXPECT_EQ(30780u, top[12].id);
    EXPECT_TRUE(top[12].greyed) << "nothing to paste";
    EXPECT_EQ(30000u, top[14].id);

    ports.answer("roomCount", 2);
    ports.designs.assign(300, L"Design");
    window->openBackgroundExtraContextMenu();
    EXPECT_FALSE(findById(shownMenu, 30006)->greyed);
    EXPECT_NE(nullptr, findById(shownMenu, 30434));
    // 300 designs are cut to the 256 identifiers from 30179 to 30434; the four fixed commands of
    // this sub-menu come on top.
    EXPECT_EQ(256u + 4u, idsOf(shownMenu[3].sub).size());
}

TEST_F(WindowCommandTable, DecorationSubMenusGroupByCategoryInUtf16Order)
{
    ports.packages = {
        package(L"Zeta", L"", 0),
        package(L"alpha", L"", 0),
        package(L"Apple", L"", 0),
        package(L"Lamp", L"Lights", 0),
        package(L"Chess", L"Game", 20),
        package(L"Clock", L"furniture", 0),
        package(L"Sofa", L"Furniture", 0),
        package(L"Chair", L"Furniture", 0),
        package(L"Ceiling light", L"RoomLight", 8),
        package(L"Grouped", L"", 0, true),
        package(L"Folder look", L"SysFolder", 10),
    };
    // Apple, the third package, must still be listed as 30450 + 2 = 30452, but greyed.
    ports.packages[2].addable = false;
    window->openBackgroundExtraContextMenu();
    ASSERT_EQ(15u, shownMenu.size());
    const std::vector<Entry>& decorations = shownMenu[4].sub;
    std::vector<std::wstring> titles;
    // Also picks up a title without entries, which would have identifier 0, so a group shown for
    // the package named Grouped would make the comparison fail.
    for (const Entry& e : decorations)
        if (!e.sub.empty() || (!e.separator && e.id == 0))
            titles.push_back(e.text);
    // Compared by UTF-16 code unit, so the capitals F and L come before the small f, and the two
    // spellings of furniture remain separate groups.
    EXPECT_EQ((std::vector<std::wstring>{L"Furniture", L"Lights", L"furniture"}), titles);
    // Sofa stands before Chair: inside a category the packages keep their list order, while the
    // plain ones below are sorted by name.
    EXPECT_EQ((std::vector<UINT>{30456, 30457}), idsOf(decorations[0].sub));
    EXPECT_EQ(std::vector<UINT>{30453}, idsOf(decorations[1].sub));
    EXPECT_EQ(std::vector<UINT>{30455}, idsOf(decorations[2].sub));
    EXPECT_EQ((std::vector<UINT>{30452, 30450, 30451, 30706, 30707, 30708}), idsOf(decorations));
    EXPECT_TRUE(findById(decorations, 30452)->greyed);
    EXPECT_FALSE(findById(decorations, 30450)->greyed);
    // Chess, with the category Game, appears in the next sub-menu instead of among the
    // decorations.
    EXPECT_EQ(std::vector<UINT>{30454}, idsOf(shownMenu[5].sub));

    ports.packages.clear();
    for (int i = 0; i < 300; ++i)
        ports.packages.push_back(package(L"Plain", L"", 0));
    window->openBackgroundExtraContextMenu();
    const std::vector<UINT> plain = idsOf(shownMenu[4].sub);
    EXPECT_EQ(256u + 3u, plain.size());
    // The last entry that fits is 30450 + 255 = 30705; the 44 packages beyond it get no entry.
    EXPECT_EQ(30705u, plain[255]);
}

TEST(DecorationGrouping, OneEntryPerCategoryAndOneForAllSystemCategories)
{
    const MenuPackage packages[] = {
        package(L"b", L"", 0),
        package(L"File look", L"SysFile", 9),
        package(L"Toy", L"Balls", 6),
        package(L"Folder look", L"SysFolder", 10),
        package(L"Chess", L"Game", 20),
        package(L"Ball", L"Balls", 6),
        package(L"A", L"", 0),
        package(L"Empty", L"", 0, true),
        package(L"", L"", 0),
    };
    DynArray<int> groups, plain;
    int groupCount = 0, plainCount = 0;
    // Both lists receive indexes into packages, not copies, and the two counts tell how many are
    // filled.
    WindowCommands::groupPackages(packages, 9, groups, groupCount, plain, plainCount);
    std::vector<int> groupIndexes, plainIndexes;
    for (int i = 0; i < groupCount; ++i)
        groupIndexes.push_back(*groups.at(i));
    for (int i = 0; i < plainCount; ++i)
        plainIndexes.push_back(*plain.at(i));
    // "" (the menu-named package) first, "Balls" once, one system entry; the empty name first.
    EXPECT_EQ((std::vector<int>{7, 2, 1}), groupIndexes);
    // Index 8 has the empty name, then come A (6) and b (0). The package without a name is still
    // listed.
    EXPECT_EQ((std::vector<int>{8, 6, 0}), plainIndexes);
    // Being in the group list does not mean a title is shown: the entry for the empty category and
    // the one for the system categories have none.
    EXPECT_FALSE(WindowCommands::showsGroup(packages[7]));
    EXPECT_FALSE(WindowCommands::showsGroup(packages[1]));
    EXPECT_TRUE(WindowCommands::showsGroup(packages[2]));

    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        // False for equal strings, so that equal names do not count as out of order. A small a
        // (0x61) sorts after Z (0x5A), and a prefix before the longer string.
        bool after;
    } order[] = {{L"a", L"Z", true}, {L"Z", L"A", true}, {L"ab", L"abc", false}, {L"abc", L"ab", true},
                 {L"", L"a", false}, {L"a", L"", true},    {L"same", L"same", false}};
    for (const auto& o : order)
        EXPECT_EQ(o.after, WindowCommands::sortsAfter(String(o.a), String(o.b))) << o.a << " " << o.b;
}

} // namespace
