// The window's input: which part takes each mouse event, the right button's hold timer and
// drag latch, wheel notches, the key table, dialog placement and the area selection's rules.
#include "InputFixture.h"

#include "base/GlobalSettings.h"
#include "shell/WindowSelection.h"

#include "core/BoundingBox.h"

#include "platform/DialogMenu.h"

namespace {

// Drives the window's input methods directly or by sent messages and compares what the recording
// ports and two recording handlers noted with tables of expected calls. A row sets the answers the
// ports give, clears the earlier records, triggers one event and compares the calls in order. The
// state shared by a whole test is the window with its selection, the thread's keyboard state and
// the counter of popup menus, so rows that start a press also end it.
typedef std::vector<std::string> Calls;

// What a left press and its release may reach: the window's grab filter, the area selection,
// the menu bar, the room, the game and standby.
const std::initializer_list<const char*> pressAndRelease = {
    "hasMenuBar",       "isMenuBarOpen",     "clickPopups",     "pickObject",     "countSelectedEntities",
    "faceUnderCursor",  "isGameOpen",        "unselectItems",   "unselectEntities", "unselectSpaces",
    "menuBarLeftDown",  "roomLeftDown",      "isGameOfWindow",  "requestFrame",   "endEntityPress",
    "releaseGrab",      "menuBarLeftUp",     "roomLeftUp"};
// What the right button may reach: the menu bar, the room, the pick, the menus.
const std::initializer_list<const char*> rightButton = {
    "hasMenuBar",    "isMenuBarOpen",  "menuBarRightDown", "menuBarRightUp", "roomRightDown",
    "roomRightUp",   "pickObject",     "isGameOpen",       "countSelectedEntities", "showSelectionMenu",
    "menuBarTakesContextMenu", "shownDesign", "roomCount", "isCameraPositionGreyed", "listDesigns",
    "listDecorationPackages", "wake"};

int menusShown = 0;
// Stands in for the popup menu call, which would otherwise block the test until someone chose an
// entry. It counts the menu and returns 0, as if nothing had been chosen.
BOOL WINAPI countMenu(HMENU, UINT, int, int, int, HWND, const RECT*)
{
    ++menusShown;
    return 0;
}

// Adds two handlers to the window in a fixed order, first before second, both writing to one log
// so that the order of hearing shows. The handlers are members of the fixture and so outlive the
// window, which keeps using them until the base teardown deletes it.
class WindowInput : public InputWindow
{
protected:
    void SetUp() override
    {
        // The base setup comes first because the handlers are added to the window it creates.
        InputWindow::SetUp();
        // A handler writes through this pointer on every event it hears, so it must be set before
        // the first event.
        first.log = &log;
        second.log = &log;
        window->addInputHandler(&first);
        window->addInputHandler(&second);
        window->getCursorState().overWindow = 1;
        menusShown = 0;
        previousTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = countMenu;
    }
    void TearDown() override
    {
        // The pointer is shared by the whole process, so the saved function goes back before the
        // next test.
        DialogMenu::trackPopup = previousTrack;
        InputWindow::TearDown();
    }

    // Compares the whole recorded text, arguments included: "turnView" would not match a recorded
    // "turnView(2,1)".
    bool actedOn(const std::string& call) const
    {
        for (const std::string& made : ports.acts)
            if (made == call)
                return true;
        return false;
    }
    // Only the window's grab filter's questions and the methods given are expected.
    void expectOnly(std::initializer_list<const char*> methods)
    {
        // The expected methods are set afresh here, so table loops call this first in each row and
        // add the row's own acts afterwards.
        ports.expectNothing();
        ports.expect({"hasMenuBar", "isMenuBarOpen"});
        ports.expect(methods);
    }

    RecordingHandler first{"first"};
    RecordingHandler second{"second"};
    std::vector<std::string> log;
    BOOL(WINAPI* previousTrack)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
};

// In every row the first handler hears the press and passes it on. When the second takes it, the
// selection stays in state 0 and nothing is unselected, yet the menu bar and the room still get
// the press. A picked object gives state 2 without unselecting; empty space unselects everything
// and gives state 1, the band.
TEST_F(WindowInput, LeftPressGoesToTheFirstHandlerThatTakesItThenMenuBarRoomAndStandby)
{
    struct Case
    {
        const char* name;
        bool secondTakes;
        int pickHits;
        std::vector<std::string> heard;
        Calls acts;
        int state;
    } cases[] = {
        {"a handler takes it", true, 0, {"first:leftDown", "second:leftDown"},
         {"clickPopups", "menuBarLeftDown", "roomLeftDown", "requestFrame"}, 0},
        {"an object is picked", false, 1, {"first:leftDown", "second:leftDown"},
         {"clickPopups", "menuBarLeftDown", "roomLeftDown", "requestFrame"}, 2},
        {"empty space opens the band", false, 0, {"first:leftDown", "second:leftDown"},
         {"clickPopups", "unselectItems", "unselectEntities", "unselectSpaces", "menuBarLeftDown", "roomLeftDown",
          "requestFrame"},
         1},
    };
    ports.expect(pressAndRelease);
    ports.answer("hasMenuBar", 1);
    for (const Case& c : cases) {
        ports.acts.clear();
        log.clear();
        second.takes.clear();
        if (c.secondTakes)
            second.takes["leftDown"] = 1;
        ports.answer("pickObject", c.pickHits);
        window->onLeftButtonDown();
        EXPECT_EQ(c.heard, log) << c.name;
        EXPECT_EQ(c.acts, ports.acts) << c.name;
        EXPECT_EQ(c.state, window->getSelection()->getState()) << c.name;
        // The release ends the band or the object press, so the next row does not start in the
        // state this one left.
        window->onLeftButtonUp();
    }
}

// The first handler removes itself from the window while the release is being handed round. The
// second and third must still hear it once each and in order, so the walk over the handlers has to
// bear a removal in its midst.
TEST_F(WindowInput, LeftReleaseReachesEveryHandlerEvenWhenOneLeavesTheList)
{
    RecordingHandler third("third");
    third.log = &log;
    window->addInputHandler(&third);
    first.removeOnLeftUp = window;
    expectOnly({"roomLeftUp", "isGameOfWindow"});
    window->onLeftButtonUp();
    EXPECT_EQ(Calls{"roomLeftUp"}, ports.acts);
    EXPECT_EQ((std::vector<std::string>{"first:leftUp", "second:leftUp", "third:leftUp"}), log);
    EXPECT_EQ(3, window->countInputHandlers());
}

// Handlers hear an event only while the menu bar is closed and the cursor is over the window. Each
// condition is broken in turn, and the double click between the two proves that the handlers do
// hear when both hold.
TEST_F(WindowInput, OpenMenuBarOrCursorElsewhereLetsTheWindowTakeEveryEvent)
{
    expectOnly(rightButton);
    ports.expect({"faceUnderCursor", "viewedFace", "cameraMode", "isViewZoomed", "turnView", "turnViewToFacePoint"});
    ports.answer("hasMenuBar", 1);
    ports.answer("isMenuBarOpen", 1);
    window->getCursorState().overWindow = 1;
    window->onDoubleClick();
    window->onRightButtonDown();
    EXPECT_TRUE(log.empty());
    // The right press above may have started the hold timer and no release follows it, so the
    // timer is stopped by hand.
    KillTimer(window->getHandle(), Window::heldMenuTimer);

    ports.answer("isMenuBarOpen", 0);
    window->onDoubleClick();
    EXPECT_EQ((std::vector<std::string>{"first:doubleClick", "second:doubleClick"}), log);
    log.clear();
    window->getCursorState().overWindow = 0;
    window->onDoubleClick();
    EXPECT_TRUE(log.empty());
}

// The hold timer decides between the menus. A release right after the press opens the folder's
// menu, and the 400 ms of pumping afterwards show that no held menu follows. When the pumping
// comes before the release, the timer fires first and opens one popup, and the release then adds
// nothing.
TEST_F(WindowInput, ShortRightClickOpensTheFolderMenuAndAHeldOneTheBackgroundMenuOnly)
{
    window->getCursorState().overWindow = 1;
    expectOnly(rightButton);
    send(WM_RBUTTONDOWN);
    send(WM_RBUTTONUP);
    pump(400);
    EXPECT_TRUE(actedOn("showSelectionMenu"));
    EXPECT_EQ(0, menusShown);

    // Without clearing, the act of the short click would still be found and the check for its
    // absence below would fail.
    ports.acts.clear();
    send(WM_RBUTTONDOWN);
    pump(400);
    EXPECT_EQ(1, menusShown);
    send(WM_RBUTTONUP);
    pump(50);
    EXPECT_FALSE(actedOn("showSelectionMenu"));
    EXPECT_EQ(1, menusShown);

    // With a selection the held button opens the selection's menu instead.
    ports.answer("countSelectedEntities", 2);
    send(WM_RBUTTONDOWN);
    pump(400);
    send(WM_RBUTTONUP);
    EXPECT_EQ(1, menusShown);
    EXPECT_TRUE(actedOn("showSelectionMenu"));
}

// Calls the timer's work directly, so no waiting is needed. Each row lets just one of handler,
// game or object stand in the way, which shows that any one of them alone is enough to stop the
// menu.
TEST_F(WindowInput, HeldRightButtonDoesNothingWhenAHandlerAGameOrAnObjectTakesIt)
{
    struct Case
    {
        const char* name;
        bool handlerTakes;
        int game;
        int pick;
    } cases[] = {{"handler", true, 0, 0}, {"game", false, 1, 0}, {"object", false, 0, 1}};
    for (const Case& c : cases) {
        first.takes.clear();
        if (c.handlerTakes)
            first.takes["contextMenu"] = 1;
        expectOnly({});
        ports.answer("isGameOpen", c.game);
        ports.answer("pickObject", c.pick);
        ports.acts.clear();
        window->onRightButtonHeld();
        EXPECT_EQ(0, menusShown) << c.name;
        EXPECT_EQ(Calls{}, ports.acts) << c.name;
    }
}

// A sent message does not change the thread's key state, so the left button is held there
// beforehand for the window to find. Even 400 ms, long enough for the menu in the hold test, then
// opens nothing.
TEST_F(WindowInput, LeftButtonHeldStartsNoHoldTimer)
{
    expectOnly(rightButton);
    holdKeys({VK_LBUTTON});
    send(WM_RBUTTONDOWN);
    pump(400);
    EXPECT_EQ(0, menusShown);
    releaseKeys();
    send(WM_RBUTTONUP);
}

// The drag begins at a distance of 4 pixels: from x 50, moving to 53 is still a click and 54 is a
// drag. Going back to 50 does not undo it, because the latch remembers it. The latch outlasts the
// left release while the right button is down, and the right release clears it without opening a
// menu.
TEST_F(WindowInput, DragLatchSurvivesALeftReleaseWithTheRightHeldAndSwallowsTheClick)
{
    expectOnly(rightButton);
    ports.expect(pressAndRelease);
    Window::CursorState& cursor = window->getCursorState();
    cursor.clientPoint = POINT{50, 50};
    cursor.position = vec2d(50.0f, 50.0f);
    window->onLeftButtonDown();
    cursor.position = vec2d(53.0f, 50.0f);
    EXPECT_FALSE(window->isDragging());
    cursor.position = vec2d(54.0f, 50.0f);
    EXPECT_TRUE(window->isDragging());
    cursor.position = vec2d(50.0f, 50.0f);
    EXPECT_TRUE(window->isDragging());

    // With the left button held, the right press starts no hold timer, so only the release could
    // open a menu here.
    holdKeys({VK_LBUTTON});
    send(WM_RBUTTONDOWN);
    releaseKeys();
    window->onLeftButtonUp();
    EXPECT_TRUE(window->isDragLatched());
    ports.acts.clear();
    send(WM_RBUTTONUP);
    EXPECT_FALSE(actedOn("showSelectionMenu"));
    EXPECT_FALSE(window->isDragLatched());
    EXPECT_EQ(0, menusShown);
}

// A notch is 120 units and the rest is dropped: 119 gives 0, and -359 gives -2, not -3. The delta
// travels in the high word, so -240 is packed as 0xFF10 and has to be read back as a signed 16-bit
// value.
TEST(WindowWheel, NotchesAreTruncatedTowardsZero)
{
    const struct
    {
        short delta;
        int notches;
    } cases[] = {{-240, -2}, {100, 0}, {-100, 0}, {119, 0}, {120, 1}, {360, 3}, {-359, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.notches, Window::wheelNotches(MAKEWPARAM(0, WORD(c.delta)))) << c.delta;

}

// Sends WM_KEYDOWN straight to the window procedure, so no WM_CHAR follows and type-ahead has to
// work from the key code alone. Where the space takes a key, the folder's act drops out but the
// repaint or wake remains: a taken Down gives only requestFrame, a taken Ctrl+V only wake. The 37
// in the arrow row is the code of VK_LEFT.
TEST_F(WindowInput, KeyTable)
{
    // Without a settings object the Space key has no setting to turn it on, which the last row
    // relies on.
    globalSettings = nullptr;
    struct Case
    {
        const char* name;
        int key;
        std::initializer_list<int> held;
        int spaceTakes;
        Calls acts;
    } cases[] = {
        {"Return opens", VK_RETURN, {}, 0, {"openSelection"}},
        {"Escape", VK_ESCAPE, {}, 0, {}},
        {"arrow", VK_LEFT, {}, 0, {"moveSelectionByKey(37)", "requestFrame"}},
        {"arrow taken by the space", VK_DOWN, {}, 1, {"requestFrame"}},
        {"Ctrl+A", 'A', {VK_CONTROL}, 1, {"wake"}},
        {"Ctrl+C", 'C', {VK_CONTROL}, 0, {"copySelection", "wake"}},
        {"Ctrl+V", 'V', {VK_CONTROL}, 0, {"pasteIntoFolder", "wake"}},
        {"Ctrl+V taken", 'V', {VK_CONTROL}, 1, {"wake"}},
        {"Ctrl+X", 'X', {VK_CONTROL}, 0, {"cutSelection", "wake"}},
        {"F2", VK_F2, {}, 0, {"renameSelection", "requestFrame"}},
        {"F5", VK_F5, {}, 0, {"refreshSpaces", "refreshFolder", "wake"}},
        {"Ctrl+Z", 'Z', {VK_CONTROL}, 0, {}},
        {"Shift+letter", 'B', {VK_SHIFT}, 0, {}},
        {"plain letter types ahead", 'B', {}, 0, {"typeAhead(B)", "requestFrame"}},
        {"plain A types ahead", 'A', {}, 0, {"typeAhead(A)", "requestFrame"}},
        {"Space without the setting", VK_SPACE, {}, 0, {}},
    };
    for (const Case& c : cases) {
        holdKeys(c.held);
        expectOnly({});
        ports.expectCalls(c.acts);
        ports.acts.clear();
        ports.answer("spaceTakesKey", c.spaceTakes);
        send(WM_KEYDOWN, WPARAM(c.key));
        EXPECT_EQ(c.acts, ports.acts) << c.name;
    }
}

// The space is asked first, and the folder only if the space answers 0: in the third row the space
// answers 2 and deleteSelection is never asked. The argument is 1 for the bin and 0 when Shift is
// held. The folder is refreshed only where refreshesAfterDelete says so.
TEST_F(WindowInput, DeleteAsksTheSpaceThenTheFolderAndRefreshesOnXP)
{
    struct Case
    {
        const char* name;
        int shift;
        int space;
        int folder;
        int xp;
        int iconsChanged;
        Calls acts;
        Calls deleteAsks;
    } cases[] = {
        {"folder deletes to the bin", 0, 0, 2, 0, 0, {}, {"deleteInSpace(1)", "deleteSelection(1)"}},
        {"Shift deletes for good", 1, 0, 0, 0, 0, {}, {"deleteInSpace(0)", "deleteSelection(0)"}},
        {"space deleted, XP refreshes", 0, 2, 0, 1, 0, {"refreshFolder"}, {"deleteInSpace(1)"}},
        {"system icons changed", 0, 0, 0, 0, 1, {"updateIconPlacement"}, {"deleteInSpace(1)", "deleteSelection(1)"}},
    };
    for (const Case& c : cases) {
        if (c.shift)
            holdKeys({VK_SHIFT});
        else
            releaseKeys();
        expectOnly({});
        ports.expectCalls(c.acts);
        ports.acts.clear();
        ports.asks.clear();
        ports.answer("deleteInSpace", c.space);
        ports.answer("deleteSelection", c.folder);
        ports.answer("refreshesAfterDelete", c.xp);
        ports.answer("systemIconsChanged", c.iconsChanged);
        send(WM_KEYDOWN, VK_DELETE);
        EXPECT_EQ(c.acts, ports.acts) << c.name;
        Calls deleteAsks;
        // Other questions are recorded in the same list, so only entries beginning with "delete"
        // are kept for the comparison.
        for (const std::string& asked : ports.asks)
            if (asked.rfind("delete", 0) == 0)
                deleteAsks.push_back(asked);
        EXPECT_EQ(c.deleteAsks, deleteAsks) << c.name;
    }
}

// In these rows 2 is a wall, 4 the floor, 5 the ceiling and 7 the normal view. The same wall gives
// three results: seen from view 7 the camera turns to it, already viewed it is zoomed to the
// point, and zoomed it turns back with a second argument of 0. A picked object or an open game
// stops all of this.
TEST_F(WindowInput, DoubleClickTurnsZoomsAndReturns)
{
    struct Case
    {
        const char* name;
        int face, viewFace, zoomed, cameraMode, pick, game;
        Calls acts;
    } cases[] = {
        {"wall turns the camera", 2, 7, 0, 1, 0, 0, {"turnView(2,1)"}},
        {"same wall zooms to the point", 2, 2, 0, 2, 0, 0, {"turnViewToFacePoint(2,1)"}},
        {"floor in the normal view zooms", 4, 7, 0, 1, 0, 0, {"turnViewToFacePoint(4,1)"}},
        {"zoomed goes back", 2, 2, 1, 2, 0, 0, {"turnView(2,0)"}},
        {"floor while a wall is viewed", 4, 1, 1, 2, 0, 0, {"turnView(7,0)", "freeCamera"}},
        {"an object took it", 2, 7, 0, 1, 1, 0, {}},
        {"a game is open", 2, 7, 0, 1, 0, 1, {}},
        {"ceiling", 5, 7, 0, 1, 0, 0, {}},
    };
    window->getCursorState().overWindow = 1;
    for (const Case& c : cases) {
        expectOnly({});
        ports.expectCalls(c.acts);
        ports.acts.clear();
        ports.answer("faceUnderCursor", c.face);
        ports.answer("viewedFace", c.viewFace);
        ports.answer("isViewZoomed", c.zoomed);
        ports.answer("cameraMode", c.cameraMode);
        ports.answer("pickObject", c.pick);
        ports.answer("isGameOpen", c.game);
        window->onDoubleClick();
        EXPECT_EQ(c.acts, ports.acts) << c.name;
    }
}

// Places are tried in the order below, right, left, above, each centred on the object. In the
// first row the object's middle is x 450, so a dialog 300 wide starts at 300, right under the
// bottom edge at 400. In the second, 750 + 200 passes 800, so it goes to the right at x 500 with y
// 700 - 100 = 600; touching the area's edge still fits. In the last row nothing fits, and y
// becomes 800 - 200 - 5 = 595.
TEST(DialogPlacement, BelowRightLeftAboveThenPushedInside)
{
    const RECT area = {0, 0, 1000, 800};
    struct Case
    {
        const char* name;
        RECT object;
        int width, height;
        POINT expected;
    } cases[] = {
        {"below", {400, 300, 500, 400}, 300, 200, {300, 400}},
        {"right when nothing fits below", {400, 650, 500, 750}, 300, 200, {500, 600}},
        {"left near the right edge", {850, 650, 950, 750}, 300, 200, {550, 600}},
        {"above", {100, 700, 900, 780}, 300, 200, {350, 500}},
        {"near the right edge, room below", {700, 300, 800, 400}, 300, 200, {600, 400}},
        {"none fits: below pushed inside by 5", {0, 0, 1000, 790}, 300, 200, {350, 595}},
    };
    for (const Case& c : cases) {
        const POINT at = Window::dialogPosition(c.object, c.width, c.height, area);
        EXPECT_EQ(c.expected.x, at.x) << c.name;
        EXPECT_EQ(c.expected.y, at.y) << c.name;
    }
}

// Presses the selection directly, past the handlers and the menu bar. Shift acts on a selection
// only if there is one; with none it falls through to the plain press and opens a band. Ctrl on
// the floor leaves out unselectItems and makes a pile instead. An open game still lets everything
// be unselected but keeps the state at 0.
TEST_F(WindowInput, SelectionShiftAndCtrlRules)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> held;
        int selected, face, game;
        Calls acts;
        int state;
    } cases[] = {
        {"Shift on the floor arranges", {VK_SHIFT}, 2, 4, 0, {"arrangeIcons(0,1)"}, 0},
        {"Shift on a wall moves the selection", {VK_SHIFT}, 2, 1, 0, {"moveSelectionToCursor(0)"}, 0},
        {"Shift without a selection opens a band", {VK_SHIFT}, 0, 4, 0,
         {"unselectItems", "unselectEntities", "unselectSpaces"}, 1},
        {"Ctrl on the floor makes a pile and a band", {VK_CONTROL}, 2, 4, 0,
         {"createPileAtMenuPoint", "unselectEntities", "unselectSpaces"}, 1},
        {"no band while a game is open", {}, 0, 4, 1, {"unselectItems", "unselectEntities", "unselectSpaces"}, 0},
    };
    Window::Selection* selection = window->getSelection();
    for (const Case& c : cases) {
        holdKeys(c.held);
        expectOnly({});
        ports.expectCalls(c.acts);
        ports.acts.clear();
        ports.answer("pickObject", 0);
        ports.answer("countSelectedEntities", c.selected);
        ports.answer("faceUnderCursor", c.face);
        ports.answer("isGameOpen", c.game);
        selection->onLeftButtonDown();
        EXPECT_EQ(c.acts, ports.acts) << c.name;
        EXPECT_EQ(c.state, selection->getState()) << c.name;
        selection->onLeftButtonUp();
    }
}

// The outline starts with the press at (10,10), skips (12,10) as too near and takes the other
// three points, which makes 4. The second round walks the same path with Shift and adds further
// points, so the count is checked in the first round only. Selecting happens during the moves; the
// release just empties the outline.
TEST_F(WindowInput, BandFollowsTheCursorAndSelectsWithShiftAdding)
{
    expectOnly(pressAndRelease);
    ports.expect({"selectInOutline"});
    Window::Selection* selection = window->getSelection();
    Window::CursorState& cursor = window->getCursorState();
    cursor.position = vec2d(10.0f, 10.0f);
    selection->onLeftButtonDown();
    ASSERT_EQ(Window::Selection::banding, selection->getState());
    const vec2d path[] = {{12.0f, 10.0f}, {40.0f, 10.0f}, {40.0f, 40.0f}, {10.0f, 40.0f}};
    for (int shifted = 0; shifted < 2; ++shifted) {
        if (shifted)
            holdKeys({VK_SHIFT});
        ports.acts.clear();
        for (const vec2d& point : path) {
            cursor.position = point;
            selection->update();
        }
        // Reading the last act of an empty list would be undefined, so the test stops here if no
        // move selected anything.
        ASSERT_FALSE(ports.acts.empty());
        EXPECT_EQ(shifted ? "selectInOutline(1)" : "selectInOutline(0)", ports.acts.back());
        // The point 2 pixels from the start is no lasso point.
        if (!shifted) {
            EXPECT_EQ(4, selection->getOutlineCount());
        }
    }
    ports.acts.clear();
    selection->onLeftButtonUp();
    EXPECT_EQ(Window::Selection::idle, selection->getState());
    EXPECT_EQ(0, selection->getOutlineCount());
    EXPECT_TRUE(ports.acts.empty());
}

// The press has to pick an object first, as only that state ends with these two calls. The
// comparison also fixes their order: the press ends before the grab is released.
TEST_F(WindowInput, ObjectPressEndsWithTheGrabReleased)
{
    expectOnly(pressAndRelease);
    ports.answer("pickObject", 1);
    window->onLeftButtonDown();
    ports.acts.clear();
    window->getSelection()->onLeftButtonUp();
    EXPECT_EQ((Calls{"endEntityPress", "releaseGrab"}), ports.acts);
}

// A wallpaper change without a text and setting 24 are dropped before the icons are even asked
// about. Those rows answer that the icons did change, so the empty list of acts can come only from
// the missing question. The text value 1 merely means that a text is present; it is no readable
// string.
TEST_F(WindowInput, ChangedSystemIconsPlaceTheIconsAgainThenRefreshTheFolderAndTheSpaces)
{
    const Calls replaced = {"updateIconPlacement", "refreshFolder", "refreshSpaces"};
    struct Case
    {
        const char* name;
        WPARAM setting;
        LPARAM text;
        int changed;
        bool asked;
        Calls acts;
    } cases[] = {
        {"icons changed", 0, 0, 1, true, replaced},
        {"nothing changed", 0, 0, 0, true, {}},
        {"the wallpaper", SPI_SETDESKWALLPAPER, 0, 1, false, {}},
        {"setting 24", 24, 0, 1, false, {}},
        {"wallpaper with a text", SPI_SETDESKWALLPAPER, 1, 1, true, replaced},
    };
    for (const Case& c : cases) {
        expectOnly({});
        ports.expectCalls(c.acts);
        ports.answer("systemIconsChanged", c.changed);
        ports.acts.clear();
        ports.asks.clear();
        send(WM_SETTINGCHANGE, c.setting, c.text);
        EXPECT_EQ(c.acts, ports.acts) << c.name;
        EXPECT_EQ(c.asked, !ports.asks.empty()) << c.name;
    }
}

// Clearing works only after getDropPosition has used the mark, so the first clear leaves it
// standing. Using the mark does not remove it either; that takes the second clear. The position
// returned does not matter here.
TEST_F(WindowInput, DropMarkStaysUntilAPlacementUsedIt)
{
    window->setDropMark();
    window->clearDropMark();
    EXPECT_TRUE(window->hasDropMark());
    bbox3d extent;
    extent.min = vec3d(0.0f, 0.0f, 0.0f);
    extent.max = vec3d(0.0f, 0.0f, 0.0f);
    window->getDropPosition(extent);
    EXPECT_TRUE(window->hasDropMark());
    window->clearDropMark();
    EXPECT_FALSE(window->hasDropMark());
}

} // namespace
