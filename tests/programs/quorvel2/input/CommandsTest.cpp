// The command table with the menu context and the hand-over to decoration functions, the
// background menu read through the menu seam, and the decoration packages' grouping.
#include "InputFixture.h"

#include "core/DynArray.h"
#include "platform/DialogMenu.h"

#include <functional>

namespace {

typedef WindowParts P;
typedef RecordingParts::Act Act;
using WindowCommands::MenuPackage;

// One entry of a shown menu, with its sub-menu's entries.
struct Entry
{
    std::wstring text;
    UINT id;
    bool greyed;
    bool separator;
    std::vector<Entry> sub;
};

std::vector<Entry> readMenu(HMENU menu)
{
    std::vector<Entry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[600] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
        info.dwTypeData = text;
        info.cch = 599;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        Entry entry{text, info.wID, (info.fState & MFS_GRAYED) != 0, (info.fType & MFT_SEPARATOR) != 0, {}};
        if (info.hSubMenu)
            entry.sub = readMenu(info.hSubMenu);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<Entry> shownMenu;
BOOL WINAPI readShownMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    shownMenu = readMenu(menu);
    return 0;
}

std::vector<UINT> idsOf(const std::vector<Entry>& entries)
{
    std::vector<UINT> ids;
    for (const Entry& e : entries)
        if (!e.separator && e.sub.empty())
            ids.push_back(e.id);
    return ids;
}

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

MenuPackage package(const wchar_t* name, const wchar_t* category, int categoryId, bool menuName = false)
{
    return MenuPackage{String(name), String(category), categoryId, menuName, true};
}

class WindowCommandTable : public InputWindow
{
protected:
    void SetUp() override
    {
        InputWindow::SetUp();
        previousTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = readShownMenu;
        shownMenu.clear();
    }
    void TearDown() override
    {
        DialogMenu::trackPopup = previousTrack;
        InputWindow::TearDown();
    }

    BOOL(WINAPI* previousTrack)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
};

TEST_F(WindowCommandTable, ActionsContextFieldsAndTheHandOverOrder)
{
    int objects[6];
    Room* someRoom = reinterpret_cast<Room*>(&objects[0]);
    BasePackage* someDesign = reinterpret_cast<BasePackage*>(&objects[1]);
    Decoration* someDecoration = reinterpret_cast<Decoration*>(&objects[2]);
    FolderManager* someFolder = reinterpret_cast<FolderManager*>(&objects[4]);
    enum Fields { none = 0, room = 1, design = 2, decoration = 4, folder = 8 };
    struct Case
    {
        int id;
        int fields;
        std::vector<Act> acts;
        bool cleared;
    } cases[] = {
        {30008, none, {}, false},
        {30008, decoration, {{P::decorationCommand, 30008}}, false},
        {30008, design | decoration, {{P::editDesign, 0}}, true},
        {30006, room, {{P::deleteRoom, 0}}, true},
        {30013, decoration, {{P::removeDecoration, 0}}, true},
        {30091, decoration, {{P::moveCameraToMenuPosition, 0}, {P::decorationCommand, 30091}}, false},
        {30098, none, {{P::moveCameraToMenuPosition, 7}}, false},
        {30016, decoration, {{P::decorationCommand, 30016}, {P::chooseDecorationPackage, 2}}, true},
        {30016, none, {}, false},
        {30061, decoration, {{P::decorationCommand, 30061}, {P::changeDecorationPackage, 2}}, true},
        {30111, decoration, {{P::decorationCommand, 30111}, {P::changeDecorationPackage, 0}}, true},
        {30106, folder, {{P::folderSortKey, 3}}, true},
        {30110, folder, {{P::folderSortDirection, 1}}, true},
        {30150, none, {{P::switchRoom, 7}}, false},
        {30181, none, {{P::switchDesign, 2}}, false},
        {30500, decoration, {{P::decorationCommand, 30500}, {P::addDecoration, 50}}, false},
        {30715, decoration, {{P::growDecoration, 0}, {P::wake, 0}}, true},
        {30712, none, {{P::shellFolderMenu, 0}}, false},
        {30713, none, {{P::createPileAtMenuPoint, 0}, {P::wake, 0}}, false},
        {30719, none, {{P::arrangeIcons, 2 * 2 + 1}}, false},
        {30722, none, {{P::arrangeIcons, 3 * 2 + 1}}, false},
        {30726, none, {{P::moveSelectionToCursor, 3}}, false},
        {30727, none, {{P::arrangeIcons, 0 * 2 + 1}, {P::wake, 0}}, false},
        {30731, none, {{P::arrangeIcons, 1 * 2}}, false},
        {30735, none, {{P::arrangeIcons, 5 * 2}}, false},
        {30718, none, {{P::spacesRefresh, 0}, {P::folderRefresh, 0}}, false},
        {30780, none, {{P::folderPaste, 0}, {P::wake, 0}}, false},
        {30750, decoration, {{P::decorationCommand, 30750}, {P::openLightSettings, 2}}, true},
        {30790, decoration, {{P::decorationCommand, 30790}}, false},
        {30707, none, {{P::shareDialog, 1}}, false},
    };
    for (const Case& c : cases) {
        Window::MenuContext& context = window->getMenuContext();
        context.clear();
        context.room = (c.fields & room) ? someRoom : nullptr;
        context.design = (c.fields & design) ? someDesign : nullptr;
        context.decoration = (c.fields & decoration) ? someDecoration : nullptr;
        context.folder = (c.fields & folder) ? someFolder : nullptr;
        parts.acts.clear();
        EXPECT_FALSE(window->onCommand(c.id)) << c.id;
        EXPECT_EQ(c.acts, parts.acts) << c.id;
        const bool cleared = !context.room && !context.design && !context.decoration && !context.folder;
        EXPECT_EQ(c.cleared || c.fields == none, cleared) << c.id;
    }
}

TEST_F(WindowCommandTable, PagesOpenOnTheWebHostAndExitAsksTheBrowserFirst)
{
    for (int id : {30437, 30442, 30447, 30448, 30708, 30789})
        window->onCommand(id);
    EXPECT_EQ((std::vector<std::wstring>{L"page-designs.php", L"page-news.php", L"page-manual.php", L"page-credits.php",
                                         L"page-decorations.php", L"page-forum.php"}),
              parts.pages);

    int object = 0;
    window->getMenuContext().decoration = reinterpret_cast<Decoration*>(&object);
    parts.acts.clear();
    parts.answers[P::browserBlocksExit] = 1;
    EXPECT_TRUE(window->onCommand(30000));
    EXPECT_TRUE(parts.acts.empty());
    parts.answers[P::browserBlocksExit] = 0;
    EXPECT_TRUE(window->onCommand(30000));
    EXPECT_EQ(std::vector<Act>{Act(P::quit, 0)}, parts.acts);
}

TEST_F(WindowCommandTable, BackgroundMenuIdsGreyStatesAndCaps)
{
    parts.answers[P::roomCount] = 1;
    parts.designs = {L"Blue silence", L"Red"};
    parts.shownDesign = 1;
    // Nothing to paste: the clipboard is the session's, other programs may have left items.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    window->openBackgroundExtraContextMenu();
    ASSERT_EQ(15u, shownMenu.size());
    EXPECT_EQ(window->getRoom(), window->getMenuContext().room);

    const std::vector<Entry>& top = shownMenu;
    EXPECT_EQ((std::vector<UINT>{30175, 30006, 30103}), idsOf(top[0].sub));
    EXPECT_TRUE(findById(top, 30006)->greyed);
    EXPECT_EQ((std::vector<UINT>{30091, 30092, 30093, 30094, 30095, 30096, 30097, 30098, 30176}), idsOf(top[1].sub));
    EXPECT_EQ((std::vector<UINT>{30177, 30178}), idsOf(top[2].sub));
    EXPECT_EQ((std::vector<UINT>{30179, 30180, 30008, 30435, 30436, 30437}), idsOf(top[3].sub));
    EXPECT_EQ(L"Blue silence", top[3].sub[0].text);
    EXPECT_FALSE(top[3].sub[0].greyed);
    EXPECT_TRUE(top[3].sub[1].greyed);
    EXPECT_EQ((std::vector<UINT>{30442, 30789, 30443, 30444, 30445, 30446, 30447, 30448, 30449}), idsOf(top[6].sub));
    EXPECT_TRUE(top[7].separator);
    EXPECT_EQ((std::vector<UINT>{30731, 30732, 30733, 30734, 30735}), idsOf(top[8].sub));
    EXPECT_EQ(30718u, top[10].id);
    EXPECT_EQ(L" (F5)", top[10].text.substr(top[10].text.size() - 5));
    EXPECT_EQ(30780u, top[12].id);
    EXPECT_TRUE(top[12].greyed) << "nothing to paste";
    EXPECT_EQ(30000u, top[14].id);

    parts.answers[P::roomCount] = 2;
    parts.designs.assign(300, L"Design");
    window->openBackgroundExtraContextMenu();
    EXPECT_FALSE(findById(shownMenu, 30006)->greyed);
    EXPECT_NE(nullptr, findById(shownMenu, 30434));
    EXPECT_EQ(256u + 4u, idsOf(shownMenu[3].sub).size());
}

TEST_F(WindowCommandTable, DecorationSubMenusGroupByCategoryInUtf16Order)
{
    parts.packages = {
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
    parts.packages[2].addable = false;
    window->openBackgroundExtraContextMenu();
    ASSERT_EQ(15u, shownMenu.size());
    const std::vector<Entry>& decorations = shownMenu[4].sub;
    std::vector<std::wstring> titles;
    for (const Entry& e : decorations)
        if (!e.sub.empty() || (!e.separator && e.id == 0))
            titles.push_back(e.text);
    EXPECT_EQ((std::vector<std::wstring>{L"Furniture", L"Lights", L"furniture"}), titles);
    EXPECT_EQ((std::vector<UINT>{30456, 30457}), idsOf(decorations[0].sub));
    EXPECT_EQ(std::vector<UINT>{30453}, idsOf(decorations[1].sub));
    EXPECT_EQ(std::vector<UINT>{30455}, idsOf(decorations[2].sub));
    EXPECT_EQ((std::vector<UINT>{30452, 30450, 30451, 30706, 30707, 30708}), idsOf(decorations));
    EXPECT_TRUE(findById(decorations, 30452)->greyed);
    EXPECT_FALSE(findById(decorations, 30450)->greyed);
    EXPECT_EQ(std::vector<UINT>{30454}, idsOf(shownMenu[5].sub));

    parts.packages.clear();
    for (int i = 0; i < 300; ++i)
        parts.packages.push_back(package(L"Plain", L"", 0));
    window->openBackgroundExtraContextMenu();
    const std::vector<UINT> plain = idsOf(shownMenu[4].sub);
    EXPECT_EQ(256u + 3u, plain.size());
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
    WindowCommands::groupPackages(packages, 9, groups, groupCount, plain, plainCount);
    std::vector<int> groupIndexes, plainIndexes;
    for (int i = 0; i < groupCount; ++i)
        groupIndexes.push_back(*groups.at(i));
    for (int i = 0; i < plainCount; ++i)
        plainIndexes.push_back(*plain.at(i));
    // "" (the menu-named package) first, "Balls" once, one system entry; the empty name first.
    EXPECT_EQ((std::vector<int>{7, 2, 1}), groupIndexes);
    EXPECT_EQ((std::vector<int>{8, 6, 0}), plainIndexes);
    EXPECT_FALSE(WindowCommands::showsGroup(packages[7]));
    EXPECT_FALSE(WindowCommands::showsGroup(packages[1]));
    EXPECT_TRUE(WindowCommands::showsGroup(packages[2]));

    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        bool after;
    } order[] = {{L"a", L"Z", true}, {L"Z", L"A", true}, {L"ab", L"abc", false}, {L"abc", L"ab", true},
                 {L"", L"a", false}, {L"a", L"", true},    {L"same", L"same", false}};
    for (const auto& o : order)
        EXPECT_EQ(o.after, WindowCommands::sortsAfter(String(o.a), String(o.b))) << o.a << " " << o.b;
}

} // namespace
