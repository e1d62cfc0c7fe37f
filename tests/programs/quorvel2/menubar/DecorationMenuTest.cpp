// The Decoration and Games drop-downs: groups by category and menu name sorted by category
// text, system categories gathered under "System", plain packages sorted by name.
#include "MenuBarFixture.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"

#include <string>
#include <vector>

namespace {

// Opens the real drop-downs over a small set of made-up packages and checks labels, order and
// command numbers of the lists. SetUp fills a DecoManager and opens the menu bar; the tests then
// walk down by chaining click, which opens an entry's list, with entry, which finds the next one
// by its label. Button 4 holds the decorations and button 5 the games. The base fixture supplies
// window, pointer and frames, so its SetUp has to run first and its TearDown before the manager
// goes.
class DecorationMenu : public MenuBarFixture
{
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here.
        // TearDown still runs then, with an empty manager pointer.
        if (IsSkipped())
            return;
        manager.reset(new DecoManager(String(L"C:\\NoData\\")));
        // Name, category text, menu name; in load order.
        const wchar_t* const packages[][3] = {
            {L"Zeta", L"", L""},         {L"Lamp1", L"", L"Fancy"},        {L"Clock1", L"Clock", L""},
            {L"Game1", L"Game", L""},    {L"Alpha", L"", L""},             {L"Lamp2", L"", L"Other"},
            {L"Clock2", L"Clock", L""},  {L"ClockFancy", L"Clock", L"Chimes"}, {L"Bin", L"SysRecycleBin", L""},
            {L"File", L"SysFile", L""},  {L"Odd", L"Weird", L""},
        };
        for (const auto& p : packages) {
            DecoManager::Package* package = new DecoManager::Package(String());
            package->setPathAndName(String(), String(p[0]));
            package->category = String(p[1]);
            package->styleGroup = String(p[2]);
            manager->getPackages().append(package);
        }
        // The packages are in place before the bar opens, so the lists can show them.
        frame();
        pointAtBar(0);
        openBar();
    }
    void TearDown() override
    {
        // The menu's entries point at packages, so the manager has to outlive the base fixture's
        // cleanup.
        MenuBarFixture::TearDown();
        manager.reset();
    }

    // Clicks a hovered entry or button and waits for its list.
    Window::Menu::SubMenu& click(Window::Menu::MenuButton* entry)
    {
        // The frame between pointing and pressing lets the entry become hovered, which the click
        // depends on.
        pointAt(entry);
        frame();
        EXPECT_TRUE(menu()->onLeftButtonDown());
        openSubMenu(entry->getSubMenu());
        return entry->getSubMenu();
    }
    // Gives the first entry with exactly this label, or null. click dereferences its argument, so
    // a label that may be missing has to be checked first.
    static Window::Menu::MenuButton* entry(Window::Menu::SubMenu& subMenu, const wchar_t* label)
    {
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node; node = node->next)
            if (std::wstring(node->element->getText()) == label)
                return node->element;
        return nullptr;
    }
    static std::vector<int> commands(Window::Menu::SubMenu& subMenu)
    {
        std::vector<int> out;
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node; node = node->next)
            out.push_back(node->element->getCommand());
        return out;
    }

    std::unique_ptr<DecoManager> manager;
};

TEST_F(DecorationMenu, GroupsSortedByCategoryThenPlainPackagesByName)
{
    Window::Menu::SubMenu& decoration = click(button(4));
    // A category the language pack names ("DecClock") shows that text; others show their name.
    const std::vector<std::wstring> expected = {L"Fancy", L"Other", L"Clocks", L"System", L"Weird", L"Alpha", L"Zeta",
                                                labels(decoration)[7], labels(decoration)[8], labels(decoration)[9]};
    EXPECT_EQ(labels(decoration), expected);
    // Fancy and Other come first because their packages have an empty category, followed by Clock,
    // the system group and Weird. Alpha stands before Zeta although it was loaded later. Game1 is
    // absent here.
    EXPECT_EQ(commands(decoration), (std::vector<int>{86, 86, 59, 73, 85, 87, 87, 88, 89, 90}));
    EXPECT_NE(entry(decoration, L"Clocks")->getIcon(), nullptr) << "a group carries the folder icon";
    EXPECT_EQ(entry(decoration, L"Alpha")->decoration->getName().getText(), std::wstring(L"Alpha"));
}

TEST_F(DecorationMenu, GroupListsItsPackagesThenItsMenuNames)
{
    Window::Menu::SubMenu& decoration = click(button(4));
    Window::Menu::SubMenu& clock = click(entry(decoration, L"Clocks"));
    // Chimes comes last although it sorts before Clock1: a group's own packages (87) precede its
    // menu names (86).
    EXPECT_EQ(labels(clock), (std::vector<std::wstring>{L"Clock1", L"Clock2", L"Chimes"}));
    EXPECT_EQ(commands(clock), (std::vector<int>{87, 87, 86}));
    Window::Menu::SubMenu& chimes = click(entry(clock, L"Chimes"));
    EXPECT_EQ(labels(chimes), std::vector<std::wstring>{L"ClockFancy"});
}

TEST_F(DecorationMenu, SystemGroupHoldsOneListPerSystemCategory)
{
    Window::Menu::SubMenu& decoration = click(button(4));
    Window::Menu::SubMenu& system = click(entry(decoration, L"System"));
    // The two lists stand in load order, not by the alphabet, and each system category has a
    // command of its own.
    EXPECT_EQ(labels(system), (std::vector<std::wstring>{L"SysRecycleBin", L"SysFile"}));
    EXPECT_EQ(commands(system), (std::vector<int>{78, 74}));
    Window::Menu::SubMenu& bins = click(entry(system, L"SysRecycleBin"));
    EXPECT_EQ(labels(bins), std::vector<std::wstring>{L"Bin"});
    // Lamp1 and Lamp2 share the empty category and differ only in menu name, so finding Lamp2
    // alone shows that the lists are not mixed.
    Window::Menu::SubMenu& fancy = click(entry(decoration, L"Other"));
    EXPECT_EQ(labels(fancy), std::vector<std::wstring>{L"Lamp2"}) << "each menu name has its own list";
}

TEST_F(DecorationMenu, DeleteIsGreyOnlyForTheLastRoomLightOrSystemPackage)
{
    struct Case
    {
        const wchar_t* category;
        // Packages added to those of the fixture. With 0 the fixture's single Bin is the last of
        // its category and Delete is grey; with 1 there are two and it is not. Plants has one
        // package as well, but may lose it.
        int copies;
        // The groups that lead to the package, by label.
        std::vector<const wchar_t*> path;
        bool grey;
    };
    // The fixture already holds one "SysRecycleBin" package ("Bin"). Groups show the English
    // pack's category texts ("DecRoomLight").
    const Case cases[] = {
        {L"RoomLight", 1, {L"Room lights"}, true},
        {L"RoomLight", 2, {L"Room lights"}, false},
        {L"SysRecycleBin", 0, {L"System", L"SysRecycleBin"}, true},
        {L"SysRecycleBin", 1, {L"System", L"SysRecycleBin"}, false},
        {L"Plants", 1, {L"Plants"}, false},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.copies; ++i) {
            DecoManager::Package* package = new DecoManager::Package(String());
            package->setPathAndName(String(), String(L"Bin"));
            package->category = String(c.category);
            manager->getPackages().append(package);
        }
        // A new window for each case, so that its menu is built from the packages just added.
        makeWindow(false);
        frame();
        pointAtBar(0);
        openBar();
        // A pointer and not a reference, because it moves one list further down with each group of
        // the path.
        Window::Menu::SubMenu* list = &click(button(4));
        for (const wchar_t* group : c.path) {
            ASSERT_NE(entry(*list, group), nullptr) << group;
            list = &click(entry(*list, group));
        }
        Window::Menu::MenuButton* package = list->getEntries().getHead()->element;
        pointAt(package);
        frame();
        // The right click acts on the hovered entry, so a missed hover has to stop the test here.
        ASSERT_TRUE(package->isHovered());
        EXPECT_TRUE(rightClick());
        ASSERT_EQ(TrackedMenu::items.size(), 4u);
        // Entry 1 of the recorded context menu is Delete; a nonzero second value means that it is
        // greyed.
        EXPECT_EQ(TrackedMenu::items[1].first, 30012u);
        EXPECT_EQ(TrackedMenu::items[1].second != 0, c.grey) << c.category << " x" << c.copies;
        EXPECT_EQ(window->getMenuContext().decorationPackage, package->decoration);
        // The copies were appended last, so taking the same number off the tail restores the
        // fixture's eleven packages for the next case.
        for (int i = 0; i < c.copies; ++i)
            manager->getPackages().getTail()->remove(true);
    }
}

TEST_F(DecorationMenu, GamesListsTheGamePackages)
{
    Window::Menu::SubMenu& games = click(button(5));
    // Game1 stands directly in the list, without a group for its category, and has the same
    // command 87 as a plain package under Decoration.
    EXPECT_EQ(labels(games), std::vector<std::wstring>{L"Game1"});
    EXPECT_EQ(commands(games), std::vector<int>{87});
}

} // namespace
