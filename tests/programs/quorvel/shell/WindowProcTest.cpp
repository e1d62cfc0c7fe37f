// The main window's procedure: the right button's click and hold, the tutorial's messages,
// Exit and the installer's request.
#include "ShellFixture.h"

#include "MessagePump.h"
#include "SyntheticInput.h"

#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"

#include "platform/DialogMenu.h"

namespace {

// The window's WM_QUIT, if one was posted: removed and reported.
bool quitPosted()
{
    MSG message;
    // The null window takes messages of every window of this thread as well as WM_QUIT, which
    // belongs to no window. Whatever is removed before it is dispatched, so asking also runs the
    // pending work.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return false;
}

// Each test gets a made window with a tutorial attached and the program marked ready, and mostly
// drives the window procedure directly with SendMessageW. Tests that exit destroy the window
// themselves, so the stored handle may be stale by the end.
class WindowProc : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(makeWindow());
        quorvel->tutorial = new QVMiniTutorial(nullptr, QVMiniTutorial::programScene());
        // With 0 here the procedure ignores even Exit, as the last test shows, so the other tests
        // need it set.
        quorvel->ready = 1;
        window = quorvel->getWindow();
        // The result is dropped on purpose: this empties the queue, so a WM_QUIT found later comes
        // from the test itself.
        quitPosted();
    }

    HWND window = nullptr;
};

} // namespace

TEST_F(WindowProc, ShortRightClickOpensTheMenuAndAHeldOneRunsTheHeldAction)
{
    // The default handling of the button's release sends WM_CONTEXTMENU, as a click does.
    Workspace& workspace = quorvel->workspace;
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    SendMessageW(window, WM_RBUTTONUP, 0, 0);
    // A condition that is never true makes this wait the full 400 ms, long enough for a hold timer
    // that survived the release to fire and be counted.
    pumpUntil([] { return false; }, 400);
    EXPECT_EQ(1, workspace.menuClicks);
    EXPECT_EQ(0, workspace.heldClicks) << "the hold timer is killed by the release";

    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_TRUE(pumpUntil([&] { return workspace.heldClicks == 1; }, 2000));
    SendMessageW(window, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(1, workspace.menuClicks) << "the context menu after a hold is swallowed";
    EXPECT_EQ(0, quorvel->rightHeld);
    // The swallowing must be used up by one release: this click takes menuClicks from 1 to 2,
    // while heldClicks stays 1.
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    SendMessageW(window, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(2, workspace.menuClicks) << "only one";
    EXPECT_EQ(1, workspace.heldClicks);
}

int programMenus = 0;
BOOL WINAPI countMenu(HMENU, UINT, int, int, int, HWND, const RECT*)
{
    // Counts the request and returns at once, with no modal menu loop to block the test; 0 means
    // no command was chosen.
    ++programMenus;
    return 0;
}

INT_PTR viewMenus(HWND view)
{
    // The count is stored as the property's handle value itself. A missing property gives null,
    // which reads as 0.
    return reinterpret_cast<INT_PTR>(GetPropW(view, L"QuorvelContextMenus"));
}

TEST_F(WindowProc, TheRightButtonOnEmptyFloorOpensTheShellsMenuOrWithCtrlOrHeldTheProgramsOwn)
{
    Workspace& workspace = quorvel->workspace;
    workspace.host = Quorvel::workspaceHost();
    const auto savedTrack = DialogMenu::trackPopup;
    // The hook is static and outlives the test, so every way out must restore it. The checks from
    // here on are EXPECTs, which don't return early.
    DialogMenu::trackPopup = countMenu;
    programMenus = 0;
    const HWND view = quorvel->getShellWindow();
    // The room shows over the stand-in's icons, as after its first frame.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const RECT room = screenRect(window);
    const POINT at = {room.left + 40, room.top + 30};
    mouseTo(at);
    pumpUntil([&] { return WindowFromPoint(at) == window; }, 2000);
    // Injected mouse input goes to whichever window is under the cursor. GTEST_SKIP returns from
    // the function, so the host and the hook are put back first.
    if (WindowFromPoint(at) != window) {
        workspace.host = nullptr;
        DialogMenu::trackPopup = savedTrack;
        wchar_t name[64] = {};
        GetClassNameW(WindowFromPoint(at), name, 64);
        POINT cursor;
        GetCursorPos(&cursor);
        GTEST_SKIP() << "another program's window lies over the room " << room.left << "," << room.top << " "
                     << room.right << "," << room.bottom << " visible " << IsWindowVisible(window) << " class "
                     << std::string(name, name + wcslen(name)) << " cursor " << cursor.x << "," << cursor.y;
    }
    const INT_PTR before = viewMenus(view);
    // Held for more than 250 ms: the program's menu, and the release's request is swallowed.
    rightButton(true);
    EXPECT_TRUE(pumpUntil([] { return programMenus == 1; }, 3000));
    rightButton(false);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(1, programMenus);

    // With Ctrl: the program's menu at once.
    keyDown(VK_CONTROL, true);
    rightClick(0);
    // Ctrl is released only after the menu has been counted, so that the click is handled with the
    // key still down.
    EXPECT_TRUE(pumpUntil([] { return programMenus == 2; }, 3000));
    keyDown(VK_CONTROL, false);
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(before, viewMenus(view));

    // A quick click: the shell's view records the request with the packed screen point.
    rightClick(0);
    EXPECT_TRUE(pumpUntil([&] { return viewMenus(view) == before + 1; }, 3000));
    // For a room at 100,50 the point is 140,80, packed as 0x0050008C: y in the high word, x in the
    // low.
    EXPECT_EQ(MAKELPARAM(at.x, at.y), reinterpret_cast<LPARAM>(GetPropW(view, L"QuorvelContextMenuPoint")));
    EXPECT_EQ(2, programMenus);
    // The stand-in's own menu closes.
    PostMessageW(view, WM_CANCELMODE, 0, 0);
    keyDown(VK_ESCAPE, true);
    keyDown(VK_ESCAPE, false);

    workspace.host = nullptr;
    DialogMenu::trackPopup = savedTrack;
}

TEST_F(WindowProc, RightClickWithTheLeftButtonDownStartsNoHold)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as down in this thread's own key table; it is cleared below so that
    // later tests don't inherit a pressed button.
    keys[VK_LBUTTON] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, 0);
    pumpUntil([] { return false; }, 400);
    keys[VK_LBUTTON] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(0, quorvel->workspace.heldClicks);
}

TEST_F(WindowProc, TheTutorialsMessagesActOnlyWhileArmed)
{
    for (UINT message : {Quorvel::messageAddWallpaper, Quorvel::messageDeleteNamed}) {
        // Reset for each message, so the second can't pass on the first one's redraw.
        quorvel->redrawRequested = 0;
        quorvel->tutorial->lessonNumber = 0;
        PostMessageW(window, message, 0, 0);
        pumpMessages();
        EXPECT_EQ(0, quorvel->redrawRequested) << message;
        quorvel->tutorial->lessonNumber = 2;
        PostMessageW(window, message, 0, 0);
        pumpMessages();
        EXPECT_EQ(1, quorvel->redrawRequested) << message;
    }
}

TEST_F(WindowProc, ExitDestroysTheWindowAndQuits)
{
    SendMessageW(window, WM_COMMAND, Quorvel::commandExit, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(quitPosted());
}

TEST_F(WindowProc, InstallerBroadcastQuitsOnlyWhileTheInstallerRuns)
{
    SendMessageW(window, WM_SETTINGCHANGE, 0xFFFF, 0);
    EXPECT_TRUE(IsWindow(window)) << "without the installer's mutex: an ordinary setting change";
    EXPECT_FALSE(quitPosted());

    const HANDLE installer = CreateMutexW(nullptr, FALSE, L"QuorvelSetup");
    SendMessageW(window, WM_SETTINGCHANGE, 0x1234, 0);
    EXPECT_TRUE(IsWindow(window)) << "another setting change";
    // Both conditions now hold: the mutex exists and wParam is 0xFFFF. Each was tried without the
    // other above, and the window survived.
    SendMessageW(window, WM_SETTINGCHANGE, 0xFFFF, 0);
    CloseHandle(installer);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(quitPosted());
}

TEST_F(WindowProc, MessagesWaitForTheStartToEnd)
{
    quorvel->ready = 0;
    SendMessageW(window, WM_COMMAND, Quorvel::commandExit, 0);
    EXPECT_TRUE(IsWindow(window));
}
