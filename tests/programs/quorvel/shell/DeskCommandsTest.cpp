// The desk objects' commands in the main window: new balls up to eleven, the program menu's
// ball entry greyed at eleven and offered again after a delete; one picture board, whose entry
// is greyed while it exists, and its submission dialog that goes with it.
#include "ShellFixture.h"

#include "PhysicsScene.h"

#include "deskobjects/Autumn.h"
#include "deskobjects/Ball.h"
#include "deskobjects/DeskHost.h"
#include "deskobjects/Plant.h"
#include "deskobjects/StickyNote.h"
#include "deskobjects/UserBoard.h"
#include "shell/Quorvel.h"
#include "shell/StickyNoteDialog.h"
#include "workspace/TakenInPoint.h"

#include "platform/DialogMenu.h"

#include "HttpTestServer.h"

namespace {

const wchar_t* const testKeyPath = L"Software\\QuorvelDeskCommandsTest";

// The state of the ball's and the board's entries in the last menu tracked: 1 offered, 0
// greyed, -1 missing.
int ballEntry = -1;
int boardEntry = -1;

int entryState(HMENU menu, UINT id)
{
    const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return state == UINT(-1) ? -1 : (state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1;
}

BOOL WINAPI readBallEntry(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    ballEntry = entryState(menu, Ball::newCommand);
    boardEntry = entryState(menu, UserBoard::newCommand);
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
        DeskHost::instance = Quorvel::deskObjectsHost();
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
        DeskHost::instance = nullptr;
        DialogTools::chooseColorDialog = savedChooser;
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
    decltype(DialogTools::chooseColorDialog) savedChooser = DialogTools::chooseColorDialog;
};

BOOL CALLBACK findNoteDialog(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, L"#32770") != 0 || !GetDlgItem(window, StickyNoteDialog::titleId) || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The note's dialog among this thread's windows: the one with the title field.
HWND noteDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findNoteDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The colour chooser's answer: cancelled, or the colour given; what it was shown is kept.
bool chooserConfirms = false;
COLORREF chooserAnswer = 0;
COLORREF chooserShown = 0;
COLORREF chooserCustom[4] = {};
DWORD chooserFlags = 0;

BOOL WINAPI answerChooser(CHOOSECOLORW* choice)
{
    chooserShown = choice->rgbResult;
    chooserFlags = choice->Flags;
    for (int i = 0; i < 4; ++i)
        chooserCustom[i] = choice->lpCustColors[i];
    if (!chooserConfirms)
        return FALSE;
    choice->rgbResult = chooserAnswer;
    return TRUE;
}

// A room whose menu ray meets the floor (z 5) at a point away from the taken-in point.
struct MenuFloor : TakenInPoint::Room
{
    static constexpr float floorZ = 5.0f;
    vec3d at{-2.5f, 1.5f, floorZ};
    bool contextRay(vec3d& origin, vec3d& direction) override
    {
        origin = vec3d(at.x, at.y, -5.0f);
        direction = vec3d(0.0f, 0.0f, 1.0f);
        return true;
    }
    bool hitSide(const vec3d&, const vec3d&, vec3d& hit, int& side) override
    {
        hit = at;
        side = 4;
        return true;
    }
    vec3d keepInside(const bbox3d& box) override { return box.center; }
};

// The taken-in point of a 10 x 10 room with the menu's floor as its room, for one test.
class MenuDrop
{
public:
    MenuDrop() : point(TakenInPoint::instance()), saved(point), savedPlacement(QVEntity::placement)
    {
        bbox3d room;
        room.min = vec3d(-5.0f, -5.0f, -5.0f);
        room.max = vec3d(5.0f, 5.0f, MenuFloor::floorZ);
        room.updateCenter();
        point.setRoomBox(room);
        point.setRoom(&floor);
        point.dropRequested = 0;
        QVEntity::placement = &point;
    }
    ~MenuDrop()
    {
        point = saved;
        QVEntity::placement = savedPlacement;
    }
    MenuFloor floor;
    TakenInPoint& point;

private:
    TakenInPoint saved;
    QVEntity::Placement* savedPlacement;
};

} // namespace

TEST_F(DeskCommands, NewDeskObjectsStartAboveTheFloorUnderTheMenusPoint)
{
    MenuDrop drop;
    struct Case
    {
        const char* name;
        UINT command;
        bool (Decoration::*is)() const;
    };
    const Case cases[] = {
        {"ball", Ball::newCommand, &Decoration::isBall},
        {"plant", Plant::newCommand, &Decoration::isPlant},
        {"wood fungus", Autumn::newCommand, &Decoration::isAutumn},
        {"wood hedgehog", Autumn::newCommand + 1, &Decoration::isAutumn},
        {"autumn basket", Autumn::newCommand + 2, &Decoration::isAutumn},
        {"sticky note", StickyNote::newCommand, &Decoration::isStickyNote},
    };
    float x = -3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each menu opened somewhere else; the one before left the regular point's stack used.
        x += 0.9f;
        drop.floor.at = vec3d(x, 1.5f - x, MenuFloor::floorZ);
        command(c.command);
        ASSERT_FALSE(Decoration::list.empty());
        Decoration& made = *Decoration::list.back();
        EXPECT_TRUE((made.*c.is)());
        const matrix3d& m = made.worldMatrix;
        EXPECT_NEAR(m.m41, drop.floor.at.x, 1e-4f);
        EXPECT_NEAR(m.m42, drop.floor.at.y, 1e-4f);
        EXPECT_NEAR(m.m43, MenuFloor::floorZ - 2.0f, 1e-4f) << "2 above the floor";
        EXPECT_FALSE(drop.point.isDropRequested()) << "the request is used by this object only";
    }
    if (HWND dialog = noteDialog())
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(DeskCommands, ABallRefusedAtElevenLeavesNoDropForTheNextObject)
{
    MenuDrop drop;
    while (Ball::instances() < 11)
        new Ball(DeskHost::scene, 2, 1, String());
    command(Ball::newCommand);
    EXPECT_EQ(Ball::instances(), 11);
    EXPECT_FALSE(drop.point.isDropRequested());
    // The next object placed by the stack goes to the regular point, not the menu's.
    drop.point.restartStack();
    const vec3d next = drop.point.nextDropPosition(false);
    EXPECT_NEAR(next.x, drop.point.point.x, 1e-4f);
    EXPECT_NEAR(next.y, drop.point.point.y, 1e-4f);
}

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

TEST_F(DeskCommands, ANewNoteOpensItsDialogAndTypingReachesTheNoteAtOnce)
{
    command(StickyNote::newCommand);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    StickyNote* note = static_cast<StickyNote*>(Decoration::list[0]);
    HWND dialog = noteDialog();
    ASSERT_NE(dialog, nullptr) << "the new note's dialog";
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, StickyNoteDialog::colourId, text, 64);
    EXPECT_EQ(std::wstring(text), std::wstring(Quorvel::getText(L"Color").getText()));
    GetWindowTextW(dialog, text, 64);
    EXPECT_EQ(std::wstring(text), std::wstring(Quorvel::getText(L"EditStickyNote").getText()));
    HWND title = GetDlgItem(dialog, StickyNoteDialog::titleId);
    HWND body = GetDlgItem(dialog, StickyNoteDialog::bodyId);

    // 45 typed title characters reach the note as 39.
    SetFocus(title);
    for (int i = 0; i < 45; ++i)
        SendMessageW(title, WM_CHAR, L'a' + i % 26, 0);
    EXPECT_EQ(std::wstring(note->getTitle()), std::wstring(L"abcdefghijklmnopqrstuvwxyzabcdefghijklm"));
    // Tab moves from the title to the body.
    SendMessageW(title, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), body);
    for (wchar_t c : std::wstring(L"Milk"))
        SendMessageW(body, WM_CHAR, c, 0);
    EXPECT_STREQ(note->getBody(), L"Milk");
    // A longer body typed over it ends at 499 characters.
    SendMessageW(body, EM_SETSEL, 0, -1);
    for (int i = 0; i < 520; ++i)
        SendMessageW(body, WM_CHAR, L'x', 0);
    EXPECT_EQ(std::wstring(note->getBody()), std::wstring(499, L'x'));

    // OK closes; the texts stay; the dialog opens again with them.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(noteDialog(), nullptr);
    EXPECT_EQ(std::wstring(note->getBody()), std::wstring(499, L'x'));
    Decoration::contextObject = note;
    command(StickyNote::editCommand);
    dialog = noteDialog();
    ASSERT_NE(dialog, nullptr);
    GetDlgItemTextW(dialog, StickyNoteDialog::titleId, text, 64);
    EXPECT_STREQ(text, L"abcdefghijklmnopqrstuvwxyzabcdefghijklm");
    // A second Edit brings the same window forward.
    command(StickyNote::editCommand);
    EXPECT_EQ(noteDialog(), dialog);

    // Deleting the note closes its dialog.
    command(30036);
    EXPECT_EQ(noteDialog(), nullptr);
}

TEST_F(DeskCommands, TheColourChooserSetsTheNotesColourAndItsCancelKeepsIt)
{
    DialogTools::chooseColorDialog = answerChooser;
    command(StickyNote::newCommand);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    StickyNote* note = static_cast<StickyNote*>(Decoration::list[0]);
    HWND dialog = noteDialog();
    ASSERT_NE(dialog, nullptr);

    chooserConfirms = false;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(StickyNoteDialog::colourId, BN_CLICKED), 0);
    EXPECT_EQ(chooserShown, RGB(246, 233, 154)) << "the note's colour";
    EXPECT_TRUE(chooserFlags & CC_FULLOPEN);
    const COLORREF presets[4] = {RGB(246, 233, 154), RGB(253, 64, 252), RGB(248, 254, 22), RGB(255, 123, 38)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chooserCustom[i], presets[i]) << i;
    EXPECT_EQ(note->getColor()[0], 154);
    EXPECT_EQ(note->getColor()[2], 246);

    chooserConfirms = true;
    chooserAnswer = RGB(10, 20, 30);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(StickyNoteDialog::colourId, BN_CLICKED), 0);
    // Stored blue, green, red.
    EXPECT_EQ(note->getColor()[0], 30);
    EXPECT_EQ(note->getColor()[1], 20);
    EXPECT_EQ(note->getColor()[2], 10);
}

TEST_F(DeskCommands, OneBoardAtATimeAndItsSubmissionDialogGoesWithIt)
{
    // The board asks this server for its pictures.
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    menuBallEntry();
    EXPECT_EQ(1, boardEntry);
    command(UserBoard::newCommand);
    ASSERT_EQ(1u, Decoration::list.size());
    ASSERT_TRUE(Decoration::list[0]->isUserBoard());
    menuBallEntry();
    EXPECT_EQ(0, boardEntry) << "greyed while a board exists";
    command(UserBoard::newCommand);
    EXPECT_EQ(1u, Decoration::list.size());

    // "SubmitPic" on the board opens its dialog; the board's deletion closes it.
    Decoration::contextObject = Decoration::list[0];
    command(UserBoard::submitCommand);
    HWND dialog = FindWindowW(nullptr, Quorvel::getText(L"SubmitPic").getText());
    ASSERT_NE(nullptr, dialog);
    Decoration::contextObject = Decoration::list[0];
    command(30036);
    EXPECT_TRUE(Decoration::list.empty());
    EXPECT_FALSE(IsWindow(dialog));
    menuBallEntry();
    EXPECT_EQ(1, boardEntry);
}
