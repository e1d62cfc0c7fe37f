// The room's input on icons of the test's own desktop files: clicks, Ctrl, the area, letters
// and arrows; the drag's start and saving; the context-menu routes; the double click's flight;
// deleting and moving the selection through the shell's file operation.
#include "workspace/Icon.h"
#include "workspace/QVCamera.h"
#include "workspace/TutorialHooks.h"
#include "workspace/Wallpaper.h"
#include "workspace/Workspace.h"

#include "PhysicsScene.h"

#include "ShellTestFiles.h"
#include "programs/quorvel/QuietWorkspaceHost.h"
#include "platform/DialogMenu.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each answer comes straight from a field, so a test can change the host between two calls, for
// instance switch game on for one press and off for the next. A request to show a system icon is
// only recorded, so no real desktop setting changes.
struct InputHost : QuietWorkspaceHost
{
    HWND viewWindow() override { return window; }
    HWND shellViewWindow() override { return shellView; }
    bool gameRunning() override { return game; }
    void showSystemIcon(int index) override { shownIcons.push_back(index); }

    HWND window = nullptr;
    HWND shellView = nullptr;
    bool game = false;
    std::vector<int> shownIcons;
};

// The shell's file operations as the workspace asked for them.
struct Operation
{
    UINT function;
    FILEOP_FLAGS flags;
    std::vector<std::wstring> from;
    std::vector<std::wstring> to;
};
// Kept at file scope because the recorder is a plain function pointer with no room for a test
// object. It outlives a test, so SetUp empties it.
std::vector<Operation> operations;
// How the recorder answers: run the real operation quietly, or report an abort.
bool runOperations = false;
// Checked before runOperations, so with both set the abort wins and no file is touched.
bool abortOperations = false;
// A workspace asked to delete again while its delete runs, and what it answered.
Workspace* deletingAgain = nullptr;
// Starts at -1, which tells "never asked" apart from the 0 of a refused delete.
int againResult = -1;

// Splits the shell's list form, in which each string ends in a null and an empty string ends the
// list: "a\0b\0\0" gives {a, b}. A null pointer gives an empty vector, so an operation without
// targets can be recorded too.
std::vector<std::wstring> multiString(const wchar_t* list)
{
    std::vector<std::wstring> out;
    for (const wchar_t* at = list; at && *at; at += wcslen(at) + 1)
        out.push_back(at);
    return out;
}

// Takes the place of SHFileOperationW and so has its signature. The request is recorded first,
// before any answer is chosen, so aborted and merely pretended operations are counted as well.
// Without runOperations it reports success while the files stay on disk.
int WINAPI recordOperation(SHFILEOPSTRUCTW* operation)
{
    operations.push_back({operation->wFunc, operation->fFlags, multiString(operation->pFrom), multiString(operation->pTo)});
    // Asked from inside the file operation, while the first delete is still on the stack. A second
    // delete that got through would leave another entry in operations, which the test counts.
    if (deletingAgain)
        againResult = deletingAgain->deleteSelection(true, false);
    // The abort is told in both ways the shell has, the flag in the structure and a nonzero
    // result.
    if (abortOperations) {
        operation->fAnyOperationsAborted = TRUE;
        return ERROR_CANCELLED;
    }
    if (!runOperations)
        return 0;
    // Works on a copy, so the caller's structure keeps its own window and flags. The shell writes
    // its abort flag into that copy, which is why it is carried back afterwards.
    SHFILEOPSTRUCTW quiet = *operation;
    quiet.hwnd = nullptr;
    // Without these flags the real operation could stop at a confirmation, an error box or a
    // progress window and the test run would wait for a user.
    quiet.fFlags |= FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_NOCONFIRMMKDIR;
    const int result = SHFileOperationW(&quiet);
    operation->fAnyOperationsAborted = quiet.fAnyOperationsAborted;
    return result;
}

// The buttons as this thread's key state has them (SetKeyboardState).
SHORT WINAPI threadButtonState(int key)
{
    // GetKeyState reads the table that SetKeyboardState fills for this thread. GetAsyncKeyState
    // would read the real mouse and miss the buttons the tests set.
    return GetKeyState(key);
}

// Sets the complete state of the keys it covers: whatever is not passed is released, so
// setKeys(false) lets go of Ctrl, Shift and both buttons.
void setKeys(bool control, bool shift = false, bool left = false)
{
    BYTE keys[256] = {};
    // The current table is read first so that keys outside this function, such as the lock keys,
    // keep their state when the whole table is written back.
    GetKeyboardState(keys);
    // 0x80 is the "down" bit of a key's byte. The general and the left-hand key have separate
    // bytes, so both are set and code asking for either gets the same answer.
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_LCONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_LBUTTON] = left ? 0x80 : 0;
    keys[VK_RBUTTON] = 0;
    SetKeyboardState(keys);
}

bool exists(const std::wstring& path)
{
    // True for a folder as well as a file; any failure to read the attributes counts as absent.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The posted context menus a window received: their first parameter and point.
struct PostedMenu
{
    WPARAM owner;
    LPARAM point;
};
// Filled by the window procedure, which knows no test object. It grows with each message, so it
// has to be emptied before a case counts its entries.
std::vector<PostedMenu> postedMenus;

LRESULT CALLBACK shellViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) {
        postedMenus.push_back({wParam, lParam});
        // The message ends here; DefWindowProcW would pass it on to a parent window.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Posted messages wait in the thread's queue until someone dispatches them, so a test must call
// this before it looks at what a window received. The null window takes messages of every window
// of this thread, and the loop ends once the queue is empty.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The texts of a tracked menu (submenus as "title>" followed by their entries), answered 0.
std::vector<std::wstring> trackedTexts;
// Walks the menu depth first, and the prefix grows with each level: "New>" then "New>Decoration>"
// then the entry "New>Decoration>UserBoard". A submenu's title appears only in its entries'
// prefix, so an empty submenu leaves no trace.
void readMenu(HMENU menu, const std::wstring& prefix)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            readMenu(sub, prefix + text + L">");
            continue;
        }
        // Separators have no text and are passed over. A greyed entry is marked, so a wrongly
        // disabled item shows up in the comparison.
        if (text[0])
            trackedTexts.push_back(prefix + text + ((state & MF_GRAYED) ? L" (grey)" : L""));
    }
}
int trackedMenus = 0;
// Has the form of TrackPopupMenu and returns at once, where the real call would wait for a choice.
// The 0 means that nothing was chosen. trackedTexts holds only the latest menu, while trackedMenus
// counts them all.
BOOL WINAPI recordMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    ++trackedMenus;
    trackedTexts.clear();
    readMenu(menu, L"");
    return 0;
}

// Builds a workspace on the real desktop folder with its ways out replaced: file operations,
// button state and menu tracking go through static function pointers. These are shared by the
// whole process, so TearDown must put them back for the tests that follow.
class WorkspaceInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = desktopPath();
        operations.clear();
        runOperations = abortOperations = false;
        deletingAgain = nullptr;
        againResult = -1;
        postedMenus.clear();
        trackedMenus = 0;
        savedTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = recordMenu;
        Workspace::fileOperation = recordOperation;
        savedButtons = Workspace::buttonState;
        Workspace::buttonState = threadButtonState;
        // The view covers the screen, unseen: every cursor position lies over it.
        const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        // A popup without a frame has a client area as large as the window, so client points
        // differ from screen points only by the corner of the virtual screen. It is created
        // without WS_VISIBLE and never shown.
        host.window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"view", WS_POPUP, x, y,
                                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                      nullptr, nullptr, nullptr, nullptr);
        WNDCLASSW shellClass = {};
        shellClass.lpfnWndProc = shellViewProc;
        shellClass.lpszClassName = L"QuorvelInputTestShellView";
        // The class stays registered after the first test. Later calls fail for that reason and
        // the first registration goes on serving, so the result is not checked.
        RegisterClassW(&shellClass);
        // A message-only window receives posted messages but has no place on the screen.
        host.shellView = CreateWindowW(L"QuorvelInputTestShellView", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                       nullptr, nullptr);
        setKeys(false);
        workspace.reset(new Workspace);
        // The host is set before the desktop is opened, so a question asked while opening already
        // finds it.
        workspace->host = &host;
        workspace->openDesktop();
        // Far from every icon: a press there meets empty floor.
        emptyFloor();
    }

    void TearDown() override
    {
        // The workspace goes first, while its host, the windows and the icons' files still exist.
        workspace.reset();
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            // DeleteFileW refuses a read-only file, so the attributes are reset before it is
            // called.
            SetFileAttributesW(it->c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(it->c_str());
            RemoveDirectoryW(it->c_str());
        }
        setKeys(false);
        DestroyWindow(host.window);
        DestroyWindow(host.shellView);
        DialogMenu::trackPopup = savedTrack;
        Workspace::fileOperation = SHFileOperationW;
        Workspace::buttonState = savedButtons;
    }

    // Only forms the path; nothing is created.
    std::wstring at(const std::wstring& name) const { return desktop + L"\\" + name; }

    // A desktop file's icon at a room position, made by the shell's event as in the program.
    Icon* icon(const std::wstring& name, const vec3d& position = vec3d())
    {
        const std::wstring path = at(name);
        // Noted before the file is written, so TearDown clears it away even if the test ends
        // early.
        made.push_back(path);
        writeFile(path, "x");
        workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
        // The icon is looked up by its path because the event hands none back here. Case is
        // ignored, as the file system does.
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0) {
                // This local name hides the fixture's list of paths inside the block.
                Icon* made = static_cast<Icon*>(object);
                // Starting from the identity drops the turn, scale and place the icon got on
                // creation, so the tests can reckon with the given position alone.
                made->worldMatrix = matrix3d();
                made->worldMatrix.m41 = position.x;
                made->worldMatrix.m42 = position.y;
                made->worldMatrix.m43 = position.z;
                made->setCaption(0);
                return made;
            }
        // Marks the test as failed but does not end it; the caller receives a null pointer.
        ADD_FAILURE() << "no icon for " << narrow(name);
        return nullptr;
    }

    void emptyFloor()
    {
        // The test icons lie within ten units of the origin in x and y, so a ray at 500, 500
        // passes all of them.
        workspace->rayOrigin = vec3d(500.0f, 500.0f, -50.0f);
        workspace->rayDirection = vec3d(0.0f, 0.0f, 1.0f);
    }

    // The ray straight down onto the object.
    void aimAt(QVEntity* object)
    {
        const matrix3d& m = object->worldMatrix;
        // The ray starts five units before the object and runs towards greater z. Of two objects
        // in line, the one with the smaller z is therefore met first: a basket at -2 is hit before
        // an icon at 0.
        workspace->rayOrigin = vec3d(m.m41, m.m42, m.m43 - 5.0f);
        workspace->rayDirection = vec3d(0.0f, 0.0f, 1.0f);
    }

    // The cursor at a client point of the view.
    void cursorAt(int x, int y)
    {
        POINT screen = {x, y};
        // SetCursorPos takes screen points, so the client point is converted first. This moves the
        // user's real cursor.
        ClientToScreen(host.window, &screen);
        SetCursorPos(screen.x, screen.y);
    }

    // A left click: press and release with the keys set; the ray stays where it was aimed.
    void click(bool control)
    {
        // The button is down while the press is handled and up while the release is, as with a
        // real mouse. Ctrl stays as given through both, so the release sees the same modifier as
        // the press.
        setKeys(control, false, true);
        workspace->onLeftButtonDown();
        setKeys(control);
        workspace->onLeftButtonUp();
    }

    // The tests compare this list as a whole, so the order of the entries counts as well as their
    // presence.
    std::vector<QVEntity*> selected() const { return workspace->selection.getSelected(); }

    std::wstring desktop;
    // Declared before the workspace, so it is destroyed after it and the workspace's pointer to it
    // stays valid.
    InputHost host;
    std::unique_ptr<Workspace> workspace;
    // Everything TearDown tries to delete. Tests add paths that come into being by other ways than
    // icon(), such as the targets of a move.
    std::vector<std::wstring> made;
    decltype(DialogMenu::trackPopup) savedTrack = nullptr;
    decltype(Workspace::buttonState) savedButtons = nullptr;
};

using List = std::vector<QVEntity*>;

} // namespace

TEST_F(WorkspaceInput, AClickOnEmptyFloorClearsTheSelectionUnlessCtrlIsDown)
{
    Icon* a = icon(L"q11 click a.txt", vec3d(0, 0, 0));
    Icon* b = icon(L"q11 click b.txt", vec3d(3, 0, 0));
    for (bool control : {true, false}) {
        SCOPED_TRACE(control ? "with Ctrl" : "without Ctrl");
        // The selection is built anew in each round, because the round without Ctrl leaves it
        // empty.
        workspace->selection.selectOnly(a);
        workspace->selection.add(b);
        emptyFloor();
        click(control);
        EXPECT_EQ(control ? List({a, b}) : List(), selected());
        EXPECT_EQ(control, a->isSelected());
        // Checked in both rounds: the release must end the press whether or not the selection was
        // cleared.
        EXPECT_EQ(0, workspace->selection.pressState);
    }
}

TEST_F(WorkspaceInput, CtrlClickTogglesAnIconAndAPlainClickSelectsOnlyIt)
{
    Icon* a = icon(L"q11 toggle a.txt", vec3d(0, 0, 0));
    Icon* b = icon(L"q11 toggle b.txt", vec3d(3, 0, 0));
    Icon* c = icon(L"q11 toggle c.txt", vec3d(6, 0, 0));
    // Each step goes on from the selection the one before it left: {a} becomes {a, b}, then {b},
    // then {c}. Reordering the clicks changes the expected lists.
    workspace->selection.selectOnly(a);
    aimAt(b);
    click(true);
    EXPECT_EQ(List({a, b}), selected()) << "Ctrl adds an unselected icon";
    aimAt(a);
    click(true);
    EXPECT_EQ(List({b}), selected()) << "Ctrl takes a selected icon away";
    EXPECT_FALSE(a->isSelected());
    aimAt(c);
    click(false);
    EXPECT_EQ(List({c}), selected()) << "a plain click selects only the icon";
    EXPECT_FALSE(b->isSelected());
    // The hold is static and shared by all tests, so one left over here would reach the next test.
    EXPECT_FALSE(GrabEntity::heldIsDragging()) << "the release lets go";
}

TEST_F(WorkspaceInput, AnAreaSelectsWhatItHoldsAndWithCtrlTogglesAgainstTheSelectionAtItsStart)
{
    // The identity view-projection on a 200 x 200 view: (x, y) lies at ((x + 1) 100, (1 - y) 100).
    workspace->selection.viewProjection = matrix3d();
    workspace->selection.screenSize = intvec2d{200, 200};
    Icon* a = icon(L"q11 area a.txt", vec3d(-0.5f, 0.5f, 0));    // (50, 50)
    Icon* b = icon(L"q11 area b.txt", vec3d(0.5f, 0.5f, 0));     // (150, 50)
    Icon* c = icon(L"q11 area c.txt", vec3d(0.5f, -0.5f, 0));    // (150, 150)
    Icon* d = icon(L"q11 area d.txt", vec3d(-0.9f, -0.9f, 0));   // (10, 190)
    // Around a and b, leaving c and d out; a lasso's last side closes it back to the start.
    const std::vector<vec2d> box = {vec2d(180, 80)};
    // With the press at (20, 20) both shapes enclose x from 20 to 180 and y from 20 to 80. That
    // takes in a at (50, 50) and b at (150, 50), and leaves out c at (150, 150) and d at (10,
    // 190).
    const std::vector<vec2d> lasso = {vec2d(180, 20), vec2d(180, 80), vec2d(20, 80)};
    struct Case
    {
        const char* name;
        int type;
        bool control;
        List before;
        List after;
    };
    // With Ctrl each object in the area changes its state from the start. From {a, d} the area
    // with a and b takes a out, keeps d and adds b at the end: {d, b}. From {a, c, d} the same
    // step gives {c, d, b}. Without Ctrl the former selection does not matter.
    const Case cases[] = {
        {"box", 1, false, {a, d}, {a, b}},
        {"box with Ctrl", 1, true, {a, d}, {d, b}},
        {"lasso", 0, false, {c}, {a, b}},
        {"lasso with Ctrl", 0, true, {a, c, d}, {c, d, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace::Selection::setType(c.type);
        workspace->selection.clear();
        for (QVEntity* object : c.before)
            workspace->selection.add(object);
        emptyFloor();
        // Gives the area its first corner; the further points come through setMousePosition.
        cursorAt(20, 20);
        setKeys(c.control, false, true);
        workspace->onLeftButtonDown();
        ASSERT_TRUE(workspace->isAreaBeingDrawn());
        for (const vec2d& point : c.type ? box : lasso) {
            workspace->setMousePosition(point.x, point.y);
            workspace->inputFrame(0);
        }
        EXPECT_EQ(c.after, selected());
        // The selection at the start stays the reference while the area changes.
        workspace->setMousePosition(c.type ? 181.0f : 20.0f, 81.0f);
        // A frame one pixel further holds the same icons. If Ctrl toggled against the running
        // selection instead of the one at the press, this frame would undo the last one: a would
        // come back and b would go.
        workspace->inputFrame(0);
        EXPECT_EQ(c.after, selected());
        setKeys(c.control);
        workspace->onLeftButtonUp();
        EXPECT_EQ(c.after, selected()) << "the release of a drawn area keeps it";
        EXPECT_FALSE(workspace->isAreaBeingDrawn());
    }
    // The type is static and would otherwise carry over into later tests.
    Workspace::Selection::setType(0);
}

TEST_F(WorkspaceInput, DuringAGameAPressOnEmptySpaceStartsNoArea)
{
    host.game = true;
    emptyFloor();
    setKeys(false, false, true);
    workspace->onLeftButtonDown();
    EXPECT_FALSE(workspace->isAreaBeingDrawn());
    host.game = false;
    // Ends the first press before the second begins. The second one, equal but for the game flag,
    // does start an area, which shows that the flag alone held back the first.
    workspace->onLeftButtonUp();
    setKeys(false, false, true);
    workspace->onLeftButtonDown();
    EXPECT_TRUE(workspace->isAreaBeingDrawn());
    setKeys(false);
    workspace->onLeftButtonUp();
}

TEST_F(WorkspaceInput, ALetterWalksTheIconsStartingWithItInEitherCaseAndWraps)
{
    Icon* first = icon(L"apple q11.txt", vec3d(0, 0, 0));
    icon(L"banana q11.txt", vec3d(3, 0, 0));
    Icon* second = icon(L"Avocado q11.txt", vec3d(6, 0, 0));
    icon(L"cherry q11.txt", vec3d(9, 0, 0));
    // From an empty selection the key finds apple, from there it passes banana to Avocado, and
    // from Avocado it passes cherry and wraps to apple. The key code is a capital, so matching
    // "apple" shows that case is ignored.
    for (Icon* expected : {first, second, first}) {
        EXPECT_TRUE(workspace->onKey('A'));
        EXPECT_EQ(List({expected}), selected());
    }
    workspace->selection.clear();
    EXPECT_TRUE(workspace->selection.selectByLetter(L'a'));
    EXPECT_EQ(List({first}), selected()) << "with nothing selected the search starts at the first icon";
    EXPECT_FALSE(workspace->selection.selectByLetter(L'z'));
    EXPECT_EQ(List({first}), selected()) << "no icon of that letter keeps the selection";
}

TEST_F(WorkspaceInput, ArrowKeysSelectTheNearestIconInTheirDirection)
{
    // From the middle: two icons each way, the nearer one wins; the room's y grows upward here.
    Icon* middle = icon(L"q11 arrow middle.txt", vec3d(0, 0, 0));
    // The nearer icons lie a little off the axis. This one is about 2.06 away, the far one 5 but
    // exactly in line, so a choice that put direction above distance would fail here.
    Icon* right = icon(L"q11 arrow right.txt", vec3d(2, 0.5f, 0));
    icon(L"q11 arrow far right.txt", vec3d(5, 0, 0));
    Icon* up = icon(L"q11 arrow up.txt", vec3d(0.5f, 2, 0));
    icon(L"q11 arrow far up.txt", vec3d(0, 6, 0));
    Icon* down = icon(L"q11 arrow down.txt", vec3d(0, -2, 0));
    const struct
    {
        WPARAM key;
        Icon* expected;
    } cases[] = {{VK_RIGHT, right}, {VK_UP, up}, {VK_DOWN, down}};
    for (const auto& c : cases) {
        workspace->selection.selectOnly(middle);
        EXPECT_TRUE(workspace->onKey(c.key));
        EXPECT_EQ(List({c.expected}), selected()) << c.key;
    }
    // Nothing lies to the left: the selection stays.
    workspace->selection.selectOnly(middle);
    // Direction 3 is left, and no icon has an x below that of the middle one. The walk does not
    // wrap around: it returns false and leaves the selection.
    EXPECT_FALSE(workspace->selection.selectNeighbour(3));
    EXPECT_EQ(List({middle}), selected());
    // With nothing selected the first icon is taken when nothing lies that way.
    workspace->selection.clear();
    EXPECT_TRUE(workspace->selection.selectNeighbour(3));
    EXPECT_EQ(List({middle}), selected());
}

TEST_F(WorkspaceInput, ALeftDragStartsPastThreePixelsAndSuspendsSavingUntilTheRelease)
{
    // The cases pin down a straight-line distance greater than 3. (2, 2) is about 2.83 away and
    // does not drag although its sides add up to 4; (-3, -3) is about 4.24 away and drags although
    // neither side passes 3; exactly 3 is not enough.
    const struct
    {
        float dx, dy;
        bool drags;
    } cases[] = {{3, 0, false}, {0, -3, false}, {2, 2, false}, {4, 0, true}, {0, 4, true}, {-3, -3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        emptyFloor();
        cursorAt(300, 300);
        setKeys(false, false, true);
        workspace->onLeftButtonDown();
        const int saves = workspace->layoutSaves;
        // Measured from the press point the workspace stored, so the distances of the table hold
        // exactly, wherever the cursor came to lie.
        workspace->setMousePosition(workspace->pressPoint[0] + c.dx, workspace->pressPoint[1] + c.dy);
        workspace->inputFrame(1);
        EXPECT_EQ(c.drags, workspace->dragging != 0);
        EXPECT_EQ(saves + (c.drags ? 1 : 0), workspace->layoutSaves) << "the layout is saved as the drag starts";
        workspace->saveLayout();
        EXPECT_EQ(saves + 1, workspace->layoutSaves) << "once: as the drag starts (then suspended), or this call";
        setKeys(false);
        workspace->onLeftButtonUp();
        workspace->resumeSaving();
        EXPECT_EQ(0, workspace->dragging);
        workspace->saveLayout();
        // Two in every case, so neither the release nor the resuming adds a save of its own.
        EXPECT_EQ(saves + 2, workspace->layoutSaves) << "saving resumed after the release";
    }
}

namespace {

// Stands still unless the test moves it, so the waiting time can be checked to the millisecond.
DWORD testNow = 0;

DWORD WINAPI testClock()
{
    return testNow;
}

} // namespace

// Up to staleButtonMs after the press an up state is not believed (Wine may answer it from a
// read made before the press); after that it ends the press.
TEST_F(WorkspaceInput, ALeftButtonReleasedOutsideTheWindowEndsThePress)
{
    // The fixture does not look after this static pointer, so the test keeps the old clock and
    // puts it back itself.
    const auto keptClock = Workspace::motionClock;
    Workspace::motionClock = testClock;
    testNow = 5000;
    emptyFloor();
    setKeys(false, false, true);
    workspace->onLeftButtonDown();
    workspace->setMousePosition(workspace->pressPoint[0] + 10, workspace->pressPoint[1]);
    workspace->inputFrame(1);
    ASSERT_TRUE(workspace->dragging);
    setKeys(false);
    // One millisecond short of the limit the button already reads as up, yet the press and the
    // drag must go on.
    testNow += Workspace::staleButtonMs - 1;
    workspace->inputFrame(1);
    EXPECT_EQ(1, workspace->leftDown) << "a state read right after the press ended it";
    EXPECT_EQ(1, workspace->dragging);
    // Now exactly staleButtonMs have passed since the press, and that is enough: the limit itself
    // counts as over.
    testNow += 1;
    workspace->inputFrame(1);
    Workspace::motionClock = keptClock;
    // No release was delivered, so it is the frame alone that ended the press, the drag and the
    // area and let saving resume.
    EXPECT_EQ(0, workspace->leftDown);
    EXPECT_EQ(0, workspace->dragging);
    EXPECT_FALSE(workspace->isAreaBeingDrawn());
    const int saves = workspace->layoutSaves;
    workspace->saveLayout();
    EXPECT_EQ(saves + 1, workspace->layoutSaves) << "saving resumes";
}

namespace {

// The room's basket as the workspace sees it: kind 2, picks recorded, the press handed back
// as the program's host does.
class Basket : public QVEntity
{
public:
    // The one box added here is the shape the picking ray can meet and also the one getBounds
    // reports.
    Basket(EntityManager* scene, Workspace& owner) : QVEntity(scene, 2), workspace(owner)
    {
        mainPiece = collision.addGeometry(this, nullptr)->element;
        mainPiece->setBox(vec3d(), vec3d(), vec3d(1.0f, 1.0f, 1.0f));
    }
    // Nothing to do on attaching or detaching: the tests hand the basket over through the
    // workspace's wastebasket pointer.
    void attach() override {}
    void detach() override {}
    void getBounds(OrientedBox& box) const override
    {
        OrientedBox local;
        mainPiece->getOrientedBox(local);
        // The box is kept in the basket's own space and turned into room space at each call, so it
        // follows a worldMatrix the test sets later.
        local.transform(box, worldMatrix);
    }
    void onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event) override
    {
        codes.push_back(event.messageCode);
        // Code 0 is what a press brings. Naming itself the pressed object lets the release find
        // it, and the release clears the pointer again.
        if (event.messageCode == 0)
            workspace.selection.pressedObject = this;
    }
    // A reference, so the workspace must outlive the basket; the tests keep the basket as a local
    // and the workspace in the fixture.
    Workspace& workspace;
    std::vector<int> codes;
};

} // namespace

TEST_F(WorkspaceInput, APressOnTheWastebasketPicksItAndLeavesTheSelectionAlone)
{
    Icon* a = icon(L"q16 basket a.txt", vec3d(0, 0, 0));
    Basket basket(a->manager, *workspace);
    basket.worldMatrix = a->worldMatrix;
    // Two units nearer to the ray's start than the icon. The ray aimed at a begins at z -5 and
    // meets the basket at -2 before the icon at 0.
    basket.worldMatrix.m43 = -2.0f;
    workspace->wastebasket = &basket;
    for (bool control : {false, true}) {
        SCOPED_TRACE(control ? "with Ctrl" : "without Ctrl");
        basket.codes.clear();
        workspace->selection.selectOnly(a);
        aimAt(a);
        click(control);
        // One click gives exactly one pick, from the press; the release sends none.
        EXPECT_EQ(std::vector<int>({0}), basket.codes) << "the basket stands above the icon";
        EXPECT_EQ(List({a}), selected());
        EXPECT_FALSE(basket.isSelected());
        EXPECT_EQ(nullptr, workspace->selection.pressedObject);
    }
    // Hidden, the ray reaches the icon below.
    basket.codes.clear();
    basket.hidden = 1;
    workspace->selection.clear();
    aimAt(a);
    click(false);
    EXPECT_TRUE(basket.codes.empty());
    EXPECT_EQ(List({a}), selected());
    // The basket is a local and goes before the workspace does, so the pointer must not stay
    // behind.
    workspace->wastebasket = nullptr;
}

TEST_F(WorkspaceInput, TheRightClickOnEmptyFloorChoosesTheShellsOrTheProgramsMenu)
{
    // Lifting wins over all: an object was carried, so no menu opens. Otherwise Ctrl or a hold
    // brings the program's menu, and only a quick click without Ctrl brings the shell's.
    const struct
    {
        const char* name;
        int extra;
        bool control;
        bool lifted;
        bool shellMenu;
        bool programMenu;
    } cases[] = {
        {"quick click", 0, false, false, true, false},
        {"Ctrl", 0, true, false, false, true},
        {"held", 1, false, false, false, true},
        {"after lifting", 0, false, true, false, false},
        {"held while lifting", 1, false, true, false, false},
    };
    Icon* a = icon(L"q11 menu a.txt", vec3d(0, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        postedMenus.clear();
        trackedMenus = 0;
        workspace->selection.selectOnly(a);
        workspace->dragging = c.lifted;
        emptyFloor();
        cursorAt(123, 45);
        // Read back from the system because it may hold the cursor inside the screen; the menu's
        // point is compared with where the cursor really is.
        POINT screen;
        GetCursorPos(&screen);
        setKeys(c.control);
        // A hold's menu opens with the button down and takes its release; a quick click's
        // menu comes after the release.
        workspace->rightDown = c.extra;
        workspace->onContextMenu(c.extra);
        // The shell's menu is asked for by a posted message, which arrives only when the queue is
        // worked off.
        pump();
        // Must stop the test on failure, since the first entry is read below.
        ASSERT_EQ(c.shellMenu ? 1u : 0u, postedMenus.size());
        EXPECT_EQ(c.programMenu ? 1 : 0, trackedMenus);
        EXPECT_EQ(0, workspace->dragging);
        EXPECT_EQ(c.extra && c.lifted ? 1 : 0, workspace->rightDown) << "a menu ends the press; a lift goes on";
        if (c.shellMenu) {
            EXPECT_EQ(WPARAM(host.window), postedMenus[0].owner);
            EXPECT_EQ(MAKELPARAM(screen.x, screen.y), postedMenus[0].point);
            EXPECT_TRUE(selected().empty()) << "the shell's menu clears the selection";
        }
    }
    // The program's menu: its entries in order, the items that need a stored view left out.
    const std::vector<std::wstring> expected = {
        L"New>StickyNote", L"New>Decoration>UserBoard", L"New>Decoration>SoccerBall01",
        L"New>Decoration>Schafflera", L"Games>XXO", L"Games>DazeZoda", L"Camera>Settings",
        L"Camera>CamDefault", L"Camera>CamAbove", L"Camera>CamDownHalfLeft", L"Camera>CamDownHalfRight",
        L"Camera>CamDownLeft", L"Camera>CamDownRight", L"MiniTutorial", L"Settings", L"Exit"};
    // The texts are those of the "held" case: the two cases after it track no menu and so leave
    // the list alone.
    EXPECT_EQ(expected, trackedTexts);
}

TEST_F(WorkspaceInput, ADoubleClickOnTheFloorFliesThereAndASecondFliesBack)
{
    std::unique_ptr<D3D::Device::SwapChain> view(
        new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
    workspace->surface.createFor(nullptr, 1920, 1080);
    const wchar_t keyPath[] = L"Software\\QuorvelInputTest";
    // Clears what an earlier run may have left, so the camera starts without stored values.
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    HKEY key = nullptr;
    RegCreateKeyW(HKEY_CURRENT_USER, keyPath, &key);
    QVCamera::viewSizeOverride = intvec2d(800, 600);
    {
        // The camera is given the surface and the registry key, so it lives in an inner block that
        // ends before the key is closed.
        QVCamera camera(view.get(), &workspace->surface, key);
        workspace->surface.userCamera = &camera;
        workspace->camera = &camera;
        const bbox3d& room = workspace->surface.getInnerBox();
        // One unit beside the middle of the room, so the point the ray meets is not the centre of
        // the face.
        workspace->rayOrigin = vec3d((room.min.x + room.max.x) / 2 + 1.0f, (room.min.y + room.max.y) / 2,
                                     (room.min.z + room.max.z) / 2);
        workspace->rayDirection = vec3d(0.0f, 0.0f, 1.0f);
        workspace->onDoubleClick();
        EXPECT_EQ(QVCamera::modeSide, camera.getMode());
        EXPECT_EQ(4, workspace->surface.getFocusedFace());
        EXPECT_NE(0, workspace->surface.getFocusTowardsPoint());
        workspace->onDoubleClick();
        EXPECT_EQ(QVCamera::modeNormal, camera.getMode());
        const int side = workspace->surface.getFocusedFace();
        // The six faces are numbered 0 to 5, so a value outside that range means that no face is
        // focused.
        EXPECT_TRUE(side < 0 || side > 5) << side;
        // A game takes the double click.
        host.game = true;
        workspace->onDoubleClick();
        EXPECT_EQ(QVCamera::modeNormal, camera.getMode());
        // The workspace outlives the camera, so both pointers are cleared before the block ends.
        workspace->surface.userCamera = nullptr;
        workspace->camera = nullptr;
    }
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
}

// A frame is pressed, selected and grabbed like an icon; a double click on it shows it in the
// wallpaper view, and the frame's end brings the camera back to the side view it left.
TEST_F(WorkspaceInput, AFrameIsGrabbedLikeAnIconAndADoubleClickShowsItsView)
{
    // The icons live without the scene (the room outlives it); only the frame needs one.
    Icon* a = icon(L"q14 frame a.txt", vec3d(6, 0, 0));
    Icon* onTop = icon(L"q14 frame top.txt", vec3d(-6, 0, 0));
    PhysicsScene physics{64, 8};
    physics.scene.physics = &physics.manager;
    workspace->setScene(&physics.scene);
    std::unique_ptr<D3D::Device::SwapChain> view(
        new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
    workspace->surface.createFor(nullptr, 1920, 1080);
    const wchar_t keyPath[] = L"Software\\QuorvelInputTest";
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    HKEY key = nullptr;
    RegCreateKeyW(HKEY_CURRENT_USER, keyPath, &key);
    QVCamera::viewSizeOverride = intvec2d(800, 600);
    {
        QVCamera camera(view.get(), &workspace->surface, key);
        workspace->surface.userCamera = &camera;
        workspace->camera = &camera;
        Wallpaper* frame = workspace->createWallpaperEntity(ItemIDList(), 2, String(L"Frame"));
        ASSERT_NE(nullptr, frame);
        frame->setFlyTarget(true);
        frame->worldMatrix = matrix3d();
        // Twice the size in x and y leaves room for an icon to lie on the frame.
        frame->worldMatrix.m11 = frame->worldMatrix.m22 = 2.0f;
        const auto& objects = workspace->getIcons();
        ASSERT_NE(objects.end(), std::find(objects.begin(), objects.end(), frame)) << "the frame is a desktop object";

        // The press selects only the frame and holds it; the release lets go.
        workspace->selection.selectOnly(a);
        aimAt(frame);
        setKeys(false, false, true);
        workspace->onLeftButtonDown();
        EXPECT_EQ(List({frame}), selected());
        EXPECT_EQ(frame, workspace->selection.pressedObject);
        // The hold is stored as a GrabEntity pointer, so the frame is converted to that base for
        // the comparison.
        EXPECT_EQ(static_cast<GrabEntity*>(frame), GrabEntity::state.held);
        EXPECT_EQ(frame, workspace->lastPicked);
        setKeys(false);
        workspace->onLeftButtonUp();
        EXPECT_EQ(List({frame}), selected());
        EXPECT_EQ(nullptr, GrabEntity::state.held);

        // Ctrl adds and removes it as it does an icon.
        aimAt(a);
        click(true);
        // The icon was added second and yet stands before the frame, whereas an added icon goes
        // behind the icons already selected.
        EXPECT_EQ(List({a, frame}), selected());
        aimAt(frame);
        click(true);
        EXPECT_EQ(List({a}), selected());

        // An icon lying on the frame is nearer: it takes the press.
        onTop->worldMatrix.m41 = 0.0f;
        // Half a unit before the frame, so the ray that starts at z -5 meets the icon first.
        onTop->worldMatrix.m43 = -0.5f;
        aimAt(frame);
        click(false);
        EXPECT_EQ(List({onTop}), selected());

        // From a side view the double click flies to the frame and takes it out of the selection.
        workspace->selection.clear();
        // Moved aside again, or the next ray aimed at the frame would end on this icon.
        onTop->worldMatrix.m41 = -6.0f;
        // A side view is set first because normal is also what the camera answers when it has no
        // return mode. Only a different mode shows that the old one was remembered.
        camera.setMode(QVCamera::modeSide, 0);
        aimAt(frame);
        // This click selects the frame, so the empty selection further down is the work of the
        // double click.
        click(false);
        workspace->onDoubleClick();
        EXPECT_EQ(QVCamera::modeWallpaper, camera.getMode());
        EXPECT_EQ(0, camera.getModeValue());
        EXPECT_EQ(frame, Wallpaper::focused);
        EXPECT_EQ(List(), selected());

        // Gone while shown, the frame sends the camera back to the side view.
        frame->detach();
        delete frame;
        EXPECT_EQ(QVCamera::modeSide, camera.getMode());
        EXPECT_EQ(nullptr, Wallpaper::focused);
        // The return mode is given out once. The frame's end already took it, so asking again
        // yields the normal mode.
        EXPECT_EQ(QVCamera::modeNormal, camera.takeReturnMode()) << "the return mode was handed out";
        workspace->surface.userCamera = nullptr;
        workspace->camera = nullptr;
    }
    // The scene is a local of this test and the workspace is not, so the workspace lets go of it
    // before the test returns.
    workspace->setScene(nullptr);
    physics.scene.physics = nullptr;
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
}

// ---- Delete

TEST_F(WorkspaceInput, DeleteGoesToTheRecycleBinAndWithShiftForGood)
{
    // FOF_ALLOWUNDO is the flag that sends files to the Recycle Bin; without it the shell deletes
    // them for good.
    const struct
    {
        bool shift;
        FILEOP_FLAGS flags;
    } cases[] = {{false, FOF_ALLOWUNDO | FOF_SIMPLEPROGRESS}, {true, FOF_SIMPLEPROGRESS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift ? "Shift+Delete" : "Delete");
        operations.clear();
        // The first round only records its delete and its files stay on disk, so the second round
        // uses names of its own.
        Icon* a = icon(c.shift ? L"q11 gone a.txt" : L"q11 bin a.txt", vec3d(0, 0, 0));
        Icon* b = icon(c.shift ? L"q11 gone b.txt" : L"q11 bin b.txt", vec3d(3, 0, 0));
        // Copied before the delete, so the later checks do not depend on the icons.
        const std::wstring pathA = a->path.getText(), pathB = b->path.getText();
        workspace->selection.selectOnly(a);
        workspace->selection.add(b);
        // Only the permanent delete runs for real: the bin is the host's.
        runOperations = c.shift;
        // onKey receives only the key code, so Shift has to reach it through the thread's key
        // state.
        setKeys(false, c.shift);
        EXPECT_TRUE(workspace->onKey(VK_DELETE));
        setKeys(false);
        ASSERT_EQ(1u, operations.size());
        EXPECT_EQ(UINT(FO_DELETE), operations[0].function);
        EXPECT_EQ(c.flags, operations[0].flags);
        EXPECT_EQ(std::vector<std::wstring>({pathA, pathB}), operations[0].from);
        if (c.shift) {
            EXPECT_FALSE(exists(pathA));
            EXPECT_FALSE(exists(pathB));
        }
    }
}

TEST_F(WorkspaceInput, DeletingAPileMemberTakesTheMembersAboveIt)
{
    Icon* bottom = icon(L"q11 pile bottom.txt", vec3d(0, 0, 0));
    Icon* middle = icon(L"q11 pile middle.txt", vec3d(0, 0, -0.2f));
    Icon* top = icon(L"q11 pile top.txt", vec3d(0, 0, -0.4f));
    Icon* other = icon(L"q11 pile other.txt", vec3d(5, 0, 0));
    // Each link names the neighbour below and then the one above; a null neighbour marks an end of
    // the pile.
    bottom->pileLink.set(1, nullptr, middle);
    middle->pileLink.set(1, bottom, top);
    top->pileLink.set(1, middle, nullptr);
    bottom->pileLink.setEnds(bottom, top);
    workspace->selection.selectOnly(middle);
    workspace->selection.add(other);
    EXPECT_EQ(2, workspace->deleteSelection(true, false));
    ASSERT_EQ(1u, operations.size());
    // The selected icons come first in their order and the pile member pulled in stands last. The
    // bottom one is not named: it lies below the deleted icon and stays.
    EXPECT_EQ(std::vector<std::wstring>({middle->path.getText(), other->path.getText(), top->path.getText()}),
              operations[0].from);
    // The links are taken apart before the icons go, so none keeps a pointer to another.
    for (Icon* member : {bottom, middle, top})
        member->pileLink.set(0, nullptr, nullptr);
}

TEST_F(WorkspaceInput, ADeleteRefusesASecondCallAndReportsAnAbort)
{
    Icon* a = icon(L"q11 again a.txt", vec3d(0, 0, 0));
    workspace->selection.selectOnly(a);
    deletingAgain = workspace.get();
    // The result is 2 for a delete that went through, 0 for one refused because another is
    // running, and 1 when it was aborted or there was nothing to delete.
    EXPECT_EQ(2, workspace->deleteSelection(true, false));
    EXPECT_EQ(0, againResult) << "a delete during a delete";
    EXPECT_EQ(1u, operations.size());
    deletingAgain = nullptr;

    abortOperations = true;
    // The first delete was only recorded, so the icon still exists and is still selected for this
    // one.
    EXPECT_EQ(1, workspace->deleteSelection(true, true));
    EXPECT_TRUE(exists(a->path.getText()));
    EXPECT_EQ(0, workspace->deleting) << "the next delete may run";
    workspace->selection.clear();
    EXPECT_EQ(1, workspace->deleteSelection(true, false)) << "an empty selection";
    // The first delete and the aborted one. The empty selection never reached the shell.
    EXPECT_EQ(2u, operations.size());
}

// ---- Moves

TEST_F(WorkspaceInput, IconsMoveIntoAFolderInOneOperation)
{
    const std::wstring folder = at(L"q11 target");
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<QVEntity*> objects;
    std::vector<std::wstring> names = {L"q11 move a.txt", L"q11 move b.txt", L"q11 move c.txt"};
    for (const std::wstring& name : names) {
        objects.push_back(icon(name));
        made.push_back(folder + L"\\" + name);
    }
    made.push_back(folder);
    // The move runs for real, so the checks below can look at the files themselves.
    runOperations = true;
    EXPECT_TRUE(workspace->moveItemsToFolder(objects, String(folder.c_str())));
    ASSERT_EQ(1u, operations.size());
    EXPECT_EQ(UINT(FO_MOVE), operations[0].function);
    // FOF_MULTIDESTFILES makes the target list run beside the source list, one target for each
    // source. Both must have the same length and order, or files would land under each other's
    // names.
    EXPECT_EQ(FOF_ALLOWUNDO | FOF_NORECURSEREPARSE | FOF_MULTIDESTFILES, operations[0].flags);
    std::vector<std::wstring> sources, targets;
    for (const std::wstring& name : names) {
        sources.push_back(at(name));
        targets.push_back(folder + L"\\" + name);
    }
    EXPECT_EQ(sources, operations[0].from);
    EXPECT_EQ(targets, operations[0].to) << "each item to its own name in the folder";
    for (const std::wstring& name : names) {
        EXPECT_TRUE(exists(folder + L"\\" + name)) << narrow(name);
        EXPECT_FALSE(exists(at(name))) << narrow(name);
    }
}

TEST_F(WorkspaceInput, AnAbortedMoveReportsFalse)
{
    std::vector<QVEntity*> objects = {icon(L"q11 kept a.txt"), icon(L"q11 kept b.txt")};
    abortOperations = true;
    // The folder does not exist and need not: the recorder reports the abort before anything would
    // be moved.
    EXPECT_FALSE(workspace->moveItemsToFolder(objects, String(at(L"q11 nowhere").c_str())));
    EXPECT_TRUE(exists(at(L"q11 kept a.txt")));
}

TEST_F(WorkspaceInput, AControlPanelItemSwitchesItsIconOnInsteadOfMoving)
{
    ArrayHeap<ItemIDList> items;
    ASSERT_TRUE(items.resize(1));
    *items.at(0) = ItemIDList::duplicate(Icon::getSpecialItemList(Workspace::kindControlPanel));
    ASSERT_FALSE(items.at(0)->isEmpty());
    EXPECT_TRUE(workspace->moveItemsTo(items, std::vector<String>(1, String(desktop.c_str())),
                                       workspace->getDesktopList()));
    // The request goes to the host as an index, and 5 is the one that belongs to the control
    // panel.
    EXPECT_EQ(std::vector<int>({5}), host.shownIcons);
    EXPECT_TRUE(operations.empty()) << "special items never reach the file operation";
}

// Uses no fixture, because shortcutName is static and needs neither a workspace nor the desktop,
// only a folder to check names against.
TEST(ShortcutNames, EveryDisplayNameGivesALegalUnusedNameInTheFolder)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"q11 shortcut names";
    CreateDirectoryW(folder.c_str(), nullptr);
    // Names that Windows would refuse, read as a path or a device, or shorten by itself, as it
    // does with dots and blanks at the end. Some leave nothing usable at all, and the function
    // must still give a name.
    const wchar_t* const hostile[] = {L"Printers",  L"a\\b",     L"..\\..\\evil", L"C:\\Windows\\x", L"a/b",
                                      L"con",       L"NUL.txt",  L"&Fax && Scan", L"",               L"   ",
                                      L"...",       L"x:y*z?",   L"<>|\"",        L"tab\there",      L"&",
                                      L"trailing. "};
    // "&" goes, the rest of a legal name stays.
    EXPECT_STREQ(L"My Computer.lnk", Workspace::shortcutName(String(L"My &Computer"), String(folder.c_str())).getText());
    std::vector<std::wstring> made;
    // The files stay until the loop is over, so two entries that reduce to the same text must
    // still get different names.
    for (const wchar_t* name : hostile) {
        SCOPED_TRACE(narrow(name));
        const std::wstring given = Workspace::shortcutName(String(name), String(folder.c_str())).getText();
        // More than the four characters of the extension, so something stands before ".lnk".
        ASSERT_GT(given.size(), 4u);
        EXPECT_EQ(L".lnk", given.substr(given.size() - 4));
        EXPECT_EQ(std::wstring::npos, given.find_first_of(L"\\/:*?\"<>|&\t"));
        EXPECT_NE(L' ', given[0]);
        const std::wstring path = folder + L"\\" + given;
        EXPECT_FALSE(exists(path)) << "unused";
        // The name makes a file right in the folder.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        // CREATE_NEW fails on an existing file, so success also proves that the name was free.
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(path.c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        FindClose(search);
        // The search returns the name as the folder stores it. Being equal shows that Windows
        // trimmed nothing and that the file lies directly in this folder.
        EXPECT_EQ(given, std::wstring(found.cFileName));
        made.push_back(path);
    }
    // The files go first, since RemoveDirectoryW takes only an empty folder.
    for (const std::wstring& path : made)
        DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

namespace {

// The tutorial's ear: what reached which hook, in order.
class RecordingHooks : public TutorialHooks
{
public:
    // All hooks write into one list, so a test checks the order between different hooks as well as
    // the calls themselves.
    void onLeftButtonDown() override { heard.push_back(L"left down"); }
    void onLeftButtonUp() override { heard.push_back(L"left up"); }
    void onRightButtonDown() override { heard.push_back(L"right down"); }
    void onRightButtonUp() override { heard.push_back(L"right up"); }
    void onArrowKeySelect() override { heard.push_back(L"arrow"); }
    void onLetterTyped(wchar_t character) override { heard.push_back(std::wstring(L"letter ") + character); }
    void onIconRemoved(QVEntity* icon) override
    {
        // Only the pointer is kept. It serves for comparison and must not be followed later, when
        // the icon may be gone.
        removed.push_back(icon);
        heard.push_back(L"removed");
    }
    int takeSkipCommand() override
    {
        // Noted whatever the answer is, so a test can see that the command asked even when it was
        // then skipped.
        heard.push_back(L"skip asked");
        return skip;
    }

    std::vector<std::wstring> heard;
    std::vector<QVEntity*> removed;
    int skip = 0;
};

} // namespace

TEST_F(WorkspaceInput, TheTutorialHearsTheButtonsKeysRemovedIconsAndTheCaptionCommands)
{
    RecordingHooks hooks;
    // A static pointer to a local: the test clears it at its end, before the hooks go out of
    // scope.
    TutorialHooks::current = &hooks;
    Icon* apple = icon(L"Apple q21.txt", vec3d(0, 0, 0));
    Icon* pear = icon(L"pear q21.txt", vec3d(3, 0, 0));
    click(false);
    workspace->onRightButtonDown();
    workspace->onRightButtonUp();
    // A letter selects: heard in lower case; an arrow that selects is heard, a key that
    // selects nothing is not.
    EXPECT_TRUE(workspace->onKey('A'));
    workspace->selection.selectOnly(apple);
    EXPECT_TRUE(workspace->onKey(VK_RIGHT));
    // The key counts as handled although no icon starts with that letter. The list of heard calls
    // below has no entry for it.
    EXPECT_TRUE(workspace->onKey('Z'));
    EXPECT_EQ(hooks.heard, (std::vector<std::wstring>{L"left down", L"left up", L"right down", L"right up",
                                                      L"letter a", L"arrow"}));

    // The caption commands ask first and are skipped when the tutorial says so.
    hooks.heard.clear();
    workspace->lastPicked = pear;
    workspace->selection.selectOnly(pear);
    const int shown = pear->captionShown;
    hooks.skip = 1;
    workspace->applyIconCommand(30015);
    // Skipped, so the caption stays as it was; the same command with skip at 0 changes it. Both
    // runs asked exactly once.
    EXPECT_EQ(pear->captionShown, shown);
    hooks.skip = 0;
    workspace->applyIconCommand(30015);
    EXPECT_NE(pear->captionShown, shown);
    EXPECT_EQ(hooks.heard, (std::vector<std::wstring>{L"skip asked", L"skip asked"}));

    // An icon that goes tells the tutorial before it is gone.
    workspace->update(ItemIDList::fromPath(String(at(L"Apple q21.txt").c_str())), ItemIDList(), SHCNE_DELETE);
    EXPECT_EQ(hooks.removed, std::vector<QVEntity*>{static_cast<QVEntity*>(apple)});
    TutorialHooks::current = nullptr;
}

// ---- The drag out of the window

namespace {

// What another program reads of a data object through the clipboard: the object flushed to
// it, then its formats read back with the Win32 clipboard calls.
struct ClipboardFiles
{
    std::vector<std::wstring> dropFiles;   // CF_HDROP through DragQueryFileW
    std::vector<std::wstring> idListPaths; // "Shell IDList Array": parent + each child
    // Starts with all bits set, which differs from the effect the test expects, so a format that
    // was not found cannot pass for the right answer.
    DWORD preferredEffect = 0xFFFFFFFF;
    std::wstring fileNameW;
};

ClipboardFiles readThroughClipboard(IDataObject* data)
{
    ClipboardFiles out;
    EXPECT_EQ(S_OK, OleSetClipboard(data));
    // Flushing makes OLE render the formats into the clipboard's own memory, so what is read below
    // no longer comes from the data object. It has to happen before OpenClipboard, because OLE
    // opens the clipboard itself.
    EXPECT_EQ(S_OK, OleFlushClipboard());
    if (!OpenClipboard(nullptr)) {
        ADD_FAILURE() << "the clipboard could not be opened";
        return out;
    }
    if (HANDLE drop = GetClipboardData(CF_HDROP)) {
        HDROP files = static_cast<HDROP>(drop);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t path[MAX_PATH] = {};
            DragQueryFileW(files, i, path, MAX_PATH);
            out.dropFiles.push_back(path);
        }
    }
    if (HANDLE block = GetClipboardData(RegisterClipboardFormatW(CFSTR_SHELLIDLIST))) {
        const CIDA* cida = static_cast<const CIDA*>(GlobalLock(block));
        const BYTE* base = reinterpret_cast<const BYTE*>(cida);
        // The block starts with a count and byte offsets measured from its own start. Offset 0
        // leads to the parent folder and offsets 1 to cidl to the children, which is why the loop
        // runs from 1 and includes cidl.
        const auto parent = reinterpret_cast<PCIDLIST_ABSOLUTE>(base + cida->aoffset[0]);
        for (UINT i = 1; i <= cida->cidl; ++i) {
            // Each child is relative to the parent, so the two are joined before a path can be
            // read. ILCombine allocates the joined list, and ILFree releases it.
            PIDLIST_ABSOLUTE full = ILCombine(parent, reinterpret_cast<PCUIDLIST_RELATIVE>(base + cida->aoffset[i]));
            wchar_t path[MAX_PATH] = {};
            SHGetPathFromIDListW(full, path);
            out.idListPaths.push_back(path);
            ILFree(full);
        }
        GlobalUnlock(block);
    }
    if (HANDLE block = GetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT))) {
        out.preferredEffect = *static_cast<const DWORD*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    if (HANDLE block = GetClipboardData(RegisterClipboardFormatW(CFSTR_FILENAMEW))) {
        out.fileNameW = static_cast<const wchar_t*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    // Leaves no test paths on the user's clipboard. The blocks belong to the clipboard, so they
    // are unlocked above but not freed.
    EmptyClipboard();
    CloseClipboard();
    return out;
}

} // namespace

TEST_F(WorkspaceInput, TheDragDataOfferTheSelectedIconsFilesToOtherPrograms)
{
    Icon* a = icon(L"q07 drag a.txt", vec3d(0, 0, 0));
    Icon* b = icon(L"q07 drag b with blanks.txt", vec3d(3, 0, 0));
    // Letters outside ASCII must come through every format unchanged.
    Icon* c = icon(L"q07 drag \u00e9t\u00e9.txt", vec3d(6, 0, 0));
    Basket basket(a->manager, *workspace);
    workspace->wastebasket = &basket;
    const struct
    {
        const char* name;
        std::vector<QVEntity*> selection;
        std::vector<Icon*> dragged;
    } cases[] = {
        {"one icon", {b}, {b}},
        {"three icons in selection order", {c, a, b}, {c, a, b}},
        {"the basket is no file", {&basket, a}, {a}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        workspace->selection.clear();
        // The order of adding is the order the files must have in each format; the second case
        // starts with c to show that it is not sorted.
        for (QVEntity* object : k.selection)
            workspace->selection.add(object);
        std::vector<Icon*> dragged;
        IDataObject* data = workspace->makeDragData(DROPEFFECT_MOVE, dragged);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(k.dragged, dragged);
        std::vector<std::wstring> paths;
        for (Icon* icon : k.dragged)
            paths.push_back(icon->getPath().getText());
        const ClipboardFiles read = readThroughClipboard(data);
        // The caller owns a reference to the data object and gives it back here; the clipboard's
        // contents were already read into strings.
        data->Release();
        EXPECT_EQ(paths, read.dropFiles);
        EXPECT_EQ(paths, read.idListPaths) << "relative to the desktop directory";
        EXPECT_EQ(DWORD(DROPEFFECT_MOVE | DROPEFFECT_LINK), read.preferredEffect) << "move preferred";
        // This format holds a single name, that of the first dragged icon.
        EXPECT_EQ(paths[0], read.fileNameW);
    }
    workspace->selection.clear();
    workspace->selection.add(&basket);
    // Starts with an icon in it, so the empty list afterwards shows that the call cleared it.
    std::vector<Icon*> dragged = {a};
    EXPECT_EQ(nullptr, workspace->makeDragData(DROPEFFECT_MOVE, dragged)) << "no icon selected: no drag";
    EXPECT_TRUE(dragged.empty());
    workspace->selection.clear();
    workspace->wastebasket = nullptr;
}

TEST_F(WorkspaceInput, OnlyAnIconBeingDraggedCountsAsCarried)
{
    Icon* a = icon(L"q07 carried a.txt", vec3d(0, 0, 0));
    Basket basket(a->manager, *workspace);
    EXPECT_FALSE(workspace->isIconCarried()) << "nothing held";
    // Being carried takes an object that is held, that is being dragged and that is an icon. The
    // steps add these one at a time, and the basket at the end meets the first two only.
    GrabEntity::setHeld(a, vec3d(), false);
    EXPECT_FALSE(workspace->isIconCarried()) << "pressed, not dragged";
    a->beginDrag();
    EXPECT_TRUE(workspace->isIconCarried());
    a->releaseGrab();
    EXPECT_FALSE(workspace->isIconCarried()) << "let go";
    GrabEntity::setHeld(&basket, vec3d(), true);
    basket.beginDrag();
    EXPECT_FALSE(workspace->isIconCarried()) << "the basket is no icon";
    basket.releaseGrab();
    // The hold is static and the objects end with this test, so nothing may stay held.
    GrabEntity::setHeld(nullptr, vec3d(), false);
}

TEST_F(WorkspaceInput, PuttingTheHeldIconsBackLetsThemGoAndSavesTheLayoutDespiteTheDrag)
{
    Icon* a = icon(L"q07 back a.txt", vec3d(0, 0, 0));
    Icon* b = icon(L"q07 back b.txt", vec3d(3, 0, 0));
    Icon* c = icon(L"q07 back c.txt", vec3d(6, 0, 0));
    // A press on a, carried with b past the three pixels: the drag suspended saving.
    workspace->selection.add(a);
    workspace->selection.add(b);
    aimAt(a);
    setKeys(false, false, true);
    workspace->onLeftButtonDown();
    // A plain press on an icon that is already selected keeps the selection and takes hold of all
    // of it, so b is grabbed though only a was hit.
    ASSERT_TRUE(a->isGrabbed() && b->isGrabbed());
    workspace->setMousePosition(workspace->pressPoint[0] + 10, workspace->pressPoint[1]);
    workspace->inputFrame(1);
    ASSERT_TRUE(workspace->dragging);
    ASSERT_TRUE(workspace->savingSuspended);
    const int saves = workspace->layoutSaves;

    // The result counts the icons let go: a and b, but not c, which was never held.
    EXPECT_EQ(2, workspace->putBackHeld());
    EXPECT_FALSE(a->isGrabbed());
    EXPECT_FALSE(b->isGrabbed());
    EXPECT_FALSE(c->isGrabbed());
    EXPECT_EQ(saves + 1, workspace->layoutSaves) << "saved although the drag had suspended saving";
    EXPECT_EQ(0, workspace->savingSuspended);
    EXPECT_EQ(0, workspace->leftDown);
    EXPECT_EQ(0, workspace->dragging);
    EXPECT_FALSE(workspace->isIconCarried());
    // The drag took the release: a later release (or the frame's button check) changes nothing.
    setKeys(true);
    workspace->inputFrame(1);
    workspace->onLeftButtonUp();
    EXPECT_EQ((List{a, b}), selected()) << "with Ctrl held for the copy the selection stays";
    setKeys(false);
    workspace->selection.clear();
}
