// Sub-menus and commands: contents of the drop-downs, the design pages, hover and click, inactive
// entries, the right-click menu and literal labels.
#include "MenuBarFixture.h"
#include "TestPackage.h"
#include "../input/RecordingPorts.h"

#include "base/GlobalSettings.h"
#include "shell/WindowSwitch.h"

#include "rooms/RoomCamera.h"
#include "rooms/RoomSettings.h"

#include "render/StructTexture.h"


#include <string>
#include <utility>
#include <vector>

namespace {

// SetUp replaces the source of the designs and the window's dialog port and opens the bar, so a
// test begins with the bar out and its commands recorded instead of run. The usual path is
// clickButton(), which opens a drop-down, then pointAt() and frame() to hover an entry, then a
// press, after which ports.acts holds the calls made. Designs must exist before their drop-down is
// opened, because its entries keep plain pointers to them. A test that calls makeWindow() again
// loses the dialog port, which belongs to the window, and has to call useFakeDialogs() once more
// if it runs commands.
class SubMenus : public MenuBarFixture
{
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, and without a device there is
        // no window for the lines below.
        if (IsSkipped())
            return;
        savedServices = Window::Menu::services;
        Window::Menu::services.listDesigns = listDesigns;
        useFakeDialogs();
        frame();
        pointAtBar(0);
        openBar();
    }
    void TearDown() override
    {
        // The window goes first, since its menu entries point at the designs that are deleted
        // below.
        MenuBarFixture::TearDown();
        Window::Menu::services = savedServices;
        designs.clear();
    }

    static void makeDesigns(int count)
    {
        designs.clear();
        for (int i = 1; i <= count; ++i)
            designs.emplace_back(new TestPackage(String().format(L"D%i", i)));
    }
    static int listDesigns(DynArray<BasePackage*>& out)
    {
        // The list gets borrowed pointers; designs keeps the ownership.
        for (size_t i = 0; i < designs.size(); ++i)
            *out.at(int(i)) = designs[i].get();
        return int(designs.size());
    }
    // The window's dialogs and pages go to the strict fake, which expects them all.
    void useFakeDialogs()
    {
        window->getPorts().dialogs = &ports;
        ports.expect({"openRoomSettings", "openNewRoom", "openCameraControl", "openGlobalSettings", "openPerformance",
                      "editDesign", "createDesign", "openShare", "createDecoration", "openScreenshot", "openQuickGuide",
                      "openInfo", "openWebPage", "openSuggestionPage", "openErrorReportPage"});
        // Tests compare the whole list of calls, so it has to start empty.
        ports.acts.clear();
    }

    // Clicks a bar button (it must be hovered to take the press) and waits for its drop-down.
    Window::Menu::SubMenu& clickButton(int index)
    {
        pointAt(button(index));
        // The hover is worked out in a frame, so moving the cursor alone would leave the press
        // without a button.
        frame();
        EXPECT_TRUE(menu()->onLeftButtonDown());
        Window::Menu::SubMenu& subMenu = button(index)->getSubMenu();
        openSubMenu(subMenu);
        return subMenu;
    }
    static Window::Menu::MenuButton* entryLabelled(Window::Menu::SubMenu& subMenu, const wchar_t* label)
    {
        // Returns the first entry whose whole text matches, or null, which the tests assert
        // against before they use the entry.
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node; node = node->next)
            if (std::wstring(node->element->getText()) == label)
                return node->element;
        return nullptr;
    }

    // Static because listDesigns is handed over as a plain function pointer and has no fixture
    // object to ask.
    static std::vector<std::unique_ptr<TestPackage>> designs;
    RecordingPorts ports;
    Window::Menu::Services savedServices;
};

std::vector<std::unique_ptr<TestPackage>> SubMenus::designs;

TEST_F(SubMenus, DesignDropDownPagesOfTwentyThenTheRest)
{
    struct Case
    {
        int designs;
        int pages;
    };
    // Full groups of twenty become pages, up to 32 of them. 19 designs give no page and 20 give
    // one without a rest. 45 give two pages and D41 to D45 listed singly. 700 would fill 35 pages,
    // so D641 to D700 follow the 32nd one by one.
    const Case cases[] = {{19, 0}, {20, 1}, {45, 2}, {700, 32}};
    for (const Case& c : cases) {
        makeDesigns(c.designs);
        makeWindow(false);
        frame();
        pointAtBar(0);
        openBar();
        Window::Menu::SubMenu& subMenu = clickButton(3);
        std::vector<std::wstring> expected;
        for (int i = 1; i <= c.pages; ++i)
            expected.push_back(String().format(L"%02i", i).getText());
        for (int i = c.pages * 20 + 1; i <= c.designs; ++i)
            expected.push_back(String().format(L"D%i", i).getText());
        const int head = int(expected.size());
        const std::vector<std::wstring> actual = labels(subMenu);
        // The four extra entries are the fixed ones at the end: Edit, Create, Share and GetMore.
        ASSERT_EQ(actual.size(), expected.size() + 4) << c.designs << " designs";
        EXPECT_EQ(std::vector<std::wstring>(actual.begin(), actual.begin() + head), expected) << c.designs;
        int index = 0;
        int highestPage = 0;
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node;
             node = node->next, ++index) {
            const int command = node->element->getCommand();
            if (index < c.pages) {
                // Pages are numbered from command 22, so the 32nd has 22 + 31 = 53, right below
                // 54, which the single designs use.
                EXPECT_EQ(command, 22 + index);
                EXPECT_NE(node->element->getIcon(), nullptr) << "folder icon";
                highestPage = command;
            } else if (index < head) {
                EXPECT_EQ(command, 54);
                // Takes the page entries out of the position again. With 45 designs the entry at
                // index 2 is designs[40 + 2 - 2], which is D41.
                EXPECT_EQ(node->element->design, designs[size_t(c.pages * 20 + index - c.pages)].get());
            }
        }
        EXPECT_LE(highestPage, 53) << "no page reaches the design commands";
    }
}

namespace {

// The first texel of a texture's top level, A8R8G8B8; 0 when it cannot be read.
uint32_t firstTexel(StructTexture& texture)
{
    IDirect3DTexture9* d3d = texture.getD3DTexture();
    D3DLOCKED_RECT locked;
    // The level is locked for reading, and unlocked below once the texel has been copied out.
    if (!d3d || FAILED(d3d->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    const uint32_t texel = *static_cast<const uint32_t*>(locked.pBits);
    d3d->UnlockRect(0);
    return texel;
}

} // namespace

TEST_F(SubMenus, DesignEntriesShowTheirPreviewDumpOrTheEmptyPicture)
{
    makeDesigns(3);
    // D1: a red 32 x 32 dump; D2: no preview; D3: bytes that are no dump.
    StructTexture red(String(L"RedPreview"), 32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(red.getD3DTexture()->LockRect(0, &locked, nullptr, 0)));
    // Rows are found through Pitch, as a locked row may be longer than its 32 * 4 = 128 bytes of
    // texels.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch))[x] =
                0xFFFF0000u;
    red.getD3DTexture()->UnlockRect(0);
    ASSERT_TRUE(red.writeRaw(*designs[0]->getPreview()));
    // 13 bytes of text without the terminator, so that the preview has content but no valid dump.
    designs[2]->getPreview()->write("not a texture", 13);

    Window::Menu::SubMenu& designMenu = clickButton(3);
    IDirect3DTexture9* shown[3] = {};
    for (int i = 0; i < 3; ++i) {
        Window::Menu::MenuButton* entry = entryLabelled(designMenu, String().format(L"D%i", i + 1).getText());
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->getIcon(), nullptr) << i;
        ASSERT_FALSE(entry->textures[0].isEmpty()) << i;
        EXPECT_EQ(entry->textures[0].getLevelDesc(0).Width, 32u) << i;
        shown[i] = entry->textures[0].getD3DTexture();
        if (i == 0) {
            // The mask drops the alpha, so only the red of the dump is compared.
            EXPECT_EQ(firstTexel(entry->textures[0]) & 0xFFFFFFu, 0xFF0000u) << "the dumped picture";
        }
    }
    // Compares the Direct3D textures themselves: a missing and an unreadable preview must share
    // one object, not merely look alike.
    EXPECT_EQ(shown[1], shown[2]) << "both show the shared DesignPreviewEmpty";
    EXPECT_NE(shown[0], shown[1]);
}

TEST_F(SubMenus, DesignPageListsItsTwentyDesigns)
{
    makeDesigns(45);
    Window::Menu::SubMenu& designMenu = clickButton(3);
    Window::Menu::MenuButton* second = entryLabelled(designMenu, L"02");
    ASSERT_NE(second, nullptr);
    pointAt(second);
    frame();
    // A press on a page entry opens its list without the hover delay having to pass first.
    menu()->onLeftButtonDown();
    openSubMenu(second->getSubMenu());
    const std::vector<std::wstring> actual = labels(second->getSubMenu());
    // The second page skips one group of twenty and so holds D21 to D40; the five designs left
    // over belong to the drop-down itself.
    ASSERT_EQ(actual.size(), 20u);
    EXPECT_EQ(actual.front(), L"D21");
    EXPECT_EQ(actual.back(), L"D40");
}

TEST_F(SubMenus, NestedListOpensJustAfterTheHoverDelayAndASiblingTakesOver)
{
    makeDesigns(45);
    Window::Menu::SubMenu& designMenu = clickButton(3);
    Window::Menu::MenuButton* first = entryLabelled(designMenu, L"01");
    Window::Menu::MenuButton* second = entryLabelled(designMenu, L"02");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    pointAt(first);
    // The hover begins in this frame, so the delay is counted from here and not from the move of
    // the cursor.
    frame(10);
    ASSERT_TRUE(first->isHovered());
    // The delay must be exceeded, not just reached: after 110 ms the list is still closed, and one
    // more millisecond opens it.
    frame(110);
    EXPECT_EQ(first->getSubMenu().getState(), Window::Menu::stateClosed) << "110 ms";
    frame(1);
    EXPECT_EQ(first->getSubMenu().getState(), Window::Menu::stateOpening) << "111 ms";
    openSubMenu(first->getSubMenu());
    EXPECT_FALSE(first->isHovered()) << "an entry whose list is open loses its highlight";
    pointAt(second);
    frame(10);
    // The sibling waits out the same delay. In the frame that opens its list the first one must
    // already be closing, so two nested lists do not stay open side by side.
    frame(111);
    EXPECT_EQ(second->getSubMenu().getState(), Window::Menu::stateOpening);
    EXPECT_EQ(first->getSubMenu().getState(), Window::Menu::stateClosing);
}

TEST_F(SubMenus, HoveringNeverRunsACommandAClickDoes)
{
    Window::Menu::SubMenu& community = clickButton(6);
    EXPECT_EQ(labels(community).size(), 8u);
    Window::Menu::MenuButton* forum = nullptr;
    // Searched by command, because the label depends on the language the program runs in.
    for (SCList<Window::Menu::MenuButton>::Node* node = community.getEntries().getHead(); node; node = node->next)
        if (node->element->getCommand() == 92)
            forum = node->element;
    ASSERT_NE(forum, nullptr);
    pointAt(forum);
    // 20 frames of 50 ms are far longer than the 111 ms that open a nested list, so a command tied
    // to the hover would have run by now.
    for (int i = 0; i < 20; ++i)
        frame(50);
    EXPECT_TRUE(ports.acts.empty()) << "a second of hovering";
    EXPECT_TRUE(menu()->onLeftButtonDown());
    EXPECT_EQ(ports.acts, std::vector<std::string>{"openWebPage(page-forum.php)"});
    EXPECT_TRUE(menu()->isBlocked()) << "the bar goes away after a command";
}

TEST_F(SubMenus, DialogEntriesHandTheirCommandToTheDialogs)
{
    // Bar button and the entry's command: room settings and new room, camera settings, general
    // and performance settings, design edit, create and share, decoration create and share,
    // screenshot, quick guide and info.
    const struct
    {
        int button;
        int command;
        const char* call;
    } cases[] = {{0, 8, "openRoomSettings(?)"}, {0, 9, "openNewRoom"},         {1, 19, "openCameraControl"},
                 {2, 20, "openGlobalSettings"},  {2, 21, "openPerformance"},    {3, 55, "editDesign(Worn)"},
                 {3, 56, "createDesign"},        {3, 57, "openShare(0)"},       {4, 88, "createDecoration"},
                 {4, 89, "openShare(1)"},        {6, 93, "openScreenshot"},     {6, 96, "openQuickGuide"},
                 {6, 98, "openInfo"}};
    for (const auto& c : cases) {
        // A new window for each case, because the command before it has sent the bar away. The
        // room, the fake dialogs and the open bar have to be set up again in this order.
        makeWindow(false);
        // The edit command passes on the design of the room shown, so the name has to appear in
        // its recorded call.
        showRoom()->getSettings()->designName = String(L"Worn");
        useFakeDialogs();
        frame();
        pointAtBar(0);
        openBar();
        Window::Menu::SubMenu& subMenu = clickButton(c.button);
        Window::Menu::MenuButton* entry = nullptr;
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node; node = node->next)
            if (node->element->getCommand() == c.command)
                entry = node->element;
        ASSERT_NE(entry, nullptr) << c.command;
        pointAt(entry);
        frame();
        EXPECT_TRUE(menu()->onLeftButtonDown());
        // The whole list is compared, so a second call beside the expected one fails as well. The
        // room shows as a question mark because this test gives the ports no name for it.
        EXPECT_EQ(ports.acts, std::vector<std::string>{c.call}) << c.command;
    }
}

TEST_F(SubMenus, UserCameraPositionsAreInactiveUntilStored)
{
    GlobalSettings::CameraPosition unset = globalSettings->userCameraPosition1;
    // The copy keeps the other fields of the position; the three coordinates mark it as not
    // stored.
    unset.x = unset.y = unset.z = GlobalSettings::unsetCoordinate;
    GlobalSettings::CameraPosition stored = unset;
    stored.x = stored.y = stored.z = 1.0f;
    struct Case
    {
        bool first, second;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        globalSettings->userCameraPosition1 = c.first ? stored : unset;
        globalSettings->userCameraPosition2 = c.second ? stored : unset;
        // The settings are written before the window is built, so that the camera drop-down is
        // made from this case's values.
        makeWindow(false);
        frame();
        pointAtBar(0);
        openBar();
        Window::Menu::SubMenu& camera = clickButton(1);
        std::vector<int> inactive;
        for (SCList<Window::Menu::MenuButton>::Node* node = camera.getEntries().getHead(); node; node = node->next)
            if (node->element->isInactive())
                inactive.push_back(node->element->getCommand());
        // Commands 17 and 18 belong to the two user positions, listed in the order of the entries.
        // With only the first one stored, 18 alone is inactive.
        std::vector<int> expected;
        if (!c.first)
            expected.push_back(17);
        if (!c.second)
            expected.push_back(18);
        EXPECT_EQ(inactive, expected) << c.first << c.second;
    }
    globalSettings->userCameraPosition1 = unset;
    globalSettings->userCameraPosition2 = unset;
}

TEST_F(SubMenus, TheRoomsDesignAndTheCameraPositionAreInactive)
{
    // Both user positions are made unset, since the camera case expects their entries 6 and 7 to
    // be inactive beside preset 2.
    for (GlobalSettings::CameraPosition* position :
         {&globalSettings->userCameraPosition1, &globalSettings->userCameraPosition2})
        position->x = position->y = position->z = GlobalSettings::unsetCoordinate;
    makeDesigns(3);
    Room* shown = showRoom();
    shown->getSettings()->designName = String(L"D2");
    shown->getCamera()->setPreset(2);
    struct Case
    {
        int button;
        std::vector<int> inactive;
    };
    // Entries by position: designs D1 to D3, then Edit, Create, Share, GetMore; camera
    // positions 0 to 7, then Settings.
    const Case cases[] = {{3, {1}}, {1, {2, 6, 7}}};
    for (const Case& c : cases) {
        Window::Menu::SubMenu& subMenu = clickButton(c.button);
        std::vector<int> inactive;
        int index = 0;
        for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node;
             node = node->next, ++index)
            if (node->element->isInactive())
                inactive.push_back(index);
        EXPECT_EQ(inactive, c.inactive) << "button " << c.button;
    }
}

TEST_F(SubMenus, InactiveEntryIsNeverHovered)
{
    Window::Menu::SubMenu& room = clickButton(0);
    Window::Menu::MenuButton* remove = nullptr;
    for (SCList<Window::Menu::MenuButton>::Node* node = room.getEntries().getHead(); node; node = node->next)
        if (node->element->getCommand() == 10)
            remove = node->element;
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isInactive()) << "no second room";
    pointAt(remove);
    frame();
    EXPECT_FALSE(remove->isHovered());
    EXPECT_TRUE(menu()->onLeftButtonDown()) << "the open bar takes the press";
    // A command that runs blocks the bar, so the missing block shows that the press was taken
    // without one.
    EXPECT_FALSE(menu()->isBlocked()) << "no command ran";
}

TEST_F(SubMenus, RightClickMenuSwallowsTheNextActivationOnce)
{
    makeDesigns(3);
    Window::Menu::SubMenu& designMenu = clickButton(3);
    Window::Menu::MenuButton* entry = entryLabelled(designMenu, L"D2");
    ASSERT_NE(entry, nullptr);
    pointAt(entry);
    frame();
    ASSERT_TRUE(entry->isHovered());
    // Left in place as if by an earlier menu, to see that opening this one clears it.
    window->getMenuContext().decorationPackage = entry->design;
    EXPECT_TRUE(rightClick());
    ASSERT_EQ(TrackedMenu::items.size(), 4u);
    // The separator is recorded with the id 0, which keeps the positions of the other items in the
    // comparison.
    const UINT ids[] = {30007, 30009, 0, 30008};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TrackedMenu::items[size_t(i)].first, ids[i]) << "Rename, Delete, separator, Edit";
    EXPECT_EQ(TrackedMenu::items[1].second, 0u) << "a design can be deleted";
    EXPECT_EQ(window->getMenuContext().design, designs[1].get()) << "the window's commands find the design";
    EXPECT_EQ(window->getMenuContext().decorationPackage, nullptr) << "nothing of an earlier menu stays";
    // Opening the popup marks the entry, and the mark is used up by the next activation, whatever
    // was chosen in the popup.
    EXPECT_TRUE(entry->isSuppressingActivate());
    entry->activate(false);
    // A design change would create a switch in the window, so null means that the activation had
    // no effect.
    EXPECT_EQ(window->getSwitch(), nullptr) << "the first activation is swallowed";
    entry->activate(false);
    EXPECT_NE(window->getSwitch(), nullptr) << "the second changes the design";
}

TEST_F(SubMenus, LabelsAreLiteralAndCutAt511)
{
    // Percent signs show whether the text is ever used as a format string, which would replace %s
    // and %d.
    const std::wstring percent = L"100% %s %d";
    const std::wstring longLabel(600, L'x');
    for (const std::wstring& label : {percent, longLabel}) {
        Window::Menu::MenuButton entry(String(label.c_str()), menu(), button(0), 0, &button(0)->getSubMenu(),
                                       vec2d(0.0f, 0.0f), 91);
        // substr leaves the short label whole and cuts the 600 characters to 511.
        EXPECT_EQ(std::wstring(entry.getText()), label.substr(0, 511));
    }
}

TEST_F(SubMenus, EveryBarCommandRunsItsPortMethod)
{
    Room* shown = showRoom();
    shown->getSettings()->designName = String(L"Worn");
    // The room port is replaced too, so deleting the room or moving its camera is recorded and not
    // done, and the same room serves the remaining cases.
    window->getPorts().room = &ports;
    // Gives the room the name under which it appears in the recorded calls.
    ports.name(shown, "room");
    const struct
    {
        int command;
        std::vector<std::string> calls;
    } cases[] = {
        {8, {"openRoomSettings(room)"}},
        {9, {"openNewRoom"}},
        {10, {"deleteRoom(room,1)"}},
        {11, {"moveCameraToMenuPosition(0)"}},
        {18, {"moveCameraToMenuPosition(7)"}},
        {19, {"openCameraControl"}},
        {20, {"openGlobalSettings"}},
        {21, {"openPerformance"}},
        {55, {"editDesign(Worn)"}},
        {56, {"createDesign"}},
        {57, {"openShare(0)"}},
        {58, {"openWebPage(page-designs.php)"}},
        {88, {"createDecoration"}},
        {89, {"openShare(1)"}},
        {90, {"openWebPage(page-decorations.php)"}},
        {91, {"openWebPage(page-news.php)"}},
        {92, {"openWebPage(page-forum.php)"}},
        {93, {"openScreenshot"}},
        {94, {"openSuggestionPage"}},
        {95, {"openErrorReportPage"}},
        {96, {"openQuickGuide"}},
        {97, {"openWebPage(page-manual.php)"}},
        {98, {"openInfo"}},
        // Entries without their room, design or package run nothing.
        {7, {}},
        {54, {}},
        {87, {}},
    };
    for (const auto& c : cases) {
        // The expectations of the case before are dropped first, so that its calls are not
        // accepted here.
        ports.expectNothing();
        ports.expectCalls(c.calls);
        ports.acts.clear();
        // A fresh sub-menu that is never shown: opening it with a command is enough to run that
        // command, so no cursor, hover or frame is needed.
        Window::Menu::SubMenu closed;
        closed.init(1, menu(), nullptr);
        // True is expected for commands that call nothing as well, so the result alone does not
        // tell whether a command ran; the recorded calls do. Camera commands count from 11, so 18
        // moves to position 7.
        EXPECT_TRUE(closed.open(button(0), c.command, false)) << c.command;
        EXPECT_EQ(c.calls, ports.acts) << c.command;
    }
}

} // namespace
