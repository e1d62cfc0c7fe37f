// The desk objects' commands in the main window: new balls up to eleven, the program menu's
// ball entry greyed at eleven and offered again after a delete.
#include "ShellFixture.h"

#include "PhysicsScene.h"

#include "deskobjects/Ball.h"
#include "deskobjects/DeskHost.h"
#include "shell/Quorvel.h"

#include "platform/DialogMenu.h"

namespace {

const wchar_t* const testKeyPath = L"Software\\QuorvelDeskCommandsTest";

// The ball entry's state in the last menu tracked: 1 offered, 0 greyed, -1 missing.
int ballEntry = -1;

BOOL WINAPI readBallEntry(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    const UINT state = GetMenuState(menu, Ball::newCommand, MF_BYCOMMAND);
    ballEntry = state == UINT(-1) ? -1 : (state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1;
    return 0;
}

class DeskCommands : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(makeWindow());
        // The window's commands wait for the start to end.
        quorvel->ready = 1;
        window = quorvel->getWindow();
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        Decoration::key = key;
        physics.scene.physics = &physics.manager;
        DeskHost::scene = &physics.scene;
        quorvel->workspace.host = Quorvel::workspaceHost();
        savedTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = readBallEntry;
    }
    void TearDown() override
    {
        DialogMenu::trackPopup = savedTrack;
        quorvel->workspace.host = nullptr;
        while (!Decoration::list.empty())
            delete Decoration::list.back();
        DeskHost::scene = nullptr;
        physics.scene.physics = nullptr;
        Decoration::key = nullptr;
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ShellTest::TearDown();
    }
    int menuBallEntry()
    {
        ballEntry = -1;
        quorvel->workspace.showDesktopExtraMenu();
        return ballEntry;
    }
    void command(UINT id) { SendMessageW(window, WM_COMMAND, id, 0); }

    PhysicsScene physics{128, 16};
    HKEY key = nullptr;
    HWND window = nullptr;
    decltype(DialogMenu::trackPopup) savedTrack = nullptr;
};

} // namespace

TEST_F(DeskCommands, TheBallEntryIsGreyedAtElevenBallsAndOfferedAfterADelete)
{
    for (int i = 0; i < 10; ++i)
        command(Ball::newCommand);
    EXPECT_EQ(Ball::instances(), 10);
    EXPECT_EQ(menuBallEntry(), 1) << "ten balls";
    EXPECT_EQ(DecorationRecord::readCount(key), 10) << "each new ball is saved";

    command(Ball::newCommand);
    EXPECT_EQ(menuBallEntry(), 0) << "eleven balls";
    // The command itself makes no twelfth.
    command(Ball::newCommand);
    EXPECT_EQ(Ball::instances(), 11);

    Decoration::contextObject = Decoration::list[3];
    command(30036);
    EXPECT_EQ(Ball::instances(), 10);
    EXPECT_EQ(menuBallEntry(), 1) << "after a delete";
    EXPECT_EQ(DecorationRecord::readCount(key), 10) << "the records rewritten";
}
