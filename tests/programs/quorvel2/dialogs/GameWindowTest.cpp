// The ball games' game window and scoreboard under Wine: the overlay's buttons, fades and
// regions, the left button handed to the game from its own window only, the camera resting
// while it is open, and the scoreboard's count-down, points and stored record on a test
// clock and key.
#include "DialogsFixture.h"
#include "MessagePump.h"
#include "RootScreenShot.h"

#include "base/ProgramHost.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Game.h"
#include "dialogs/PopupScoreboard.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "shell/Window.h"

#include "platform/Sound2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A ball game that records what the window asked of it.
class RecordingGame : public GameInterface
{
public:
    // Only noted, not acted on: no ball is thrown, so points in these tests come from addPoints
    // calls alone.
    void start() override { calls.push_back("start"); }
    // The answer is a plain field, so a test can set it before it opens the window, as the
    // missing-ball test does.
    int isReady() override { return ready; }
    int getKind() override { return kind; }
    bbox3d getArea() override
    {
        bbox3d area;
        area.min = vec3d(100.0f, 100.0f, 100.0f);
        area.max = vec3d(101.0f, 101.0f, 101.0f);
        return area;
    }
    BasePackage* getPackage() override { return nullptr; }
    void onMouseUp() override { calls.push_back("up"); }
    void onMouseDown() override { calls.push_back("down"); }
    void exit() override { calls.push_back("exit"); }

    // Compares by content, since one side is a std::string. A result of 0 counts as well: one test
    // uses it to show that exit was not called.
    int count(const char* call) const
    {
        int n = 0;
        for (const std::string& made : calls)
            n += made == call ? 1 : 0;
        return n;
    }

    int ready = 1;
    int kind = GameInterface::dazeZoda;
    // Keeps the calls in the order they came, so a test can compare the whole sequence and notice
    // an extra call as well as a missing one.
    std::vector<std::string> calls;
};

// Moves only when a test assigns it. Timer messages handled while a test pumps therefore see no
// time pass.
DWORD clockNow = 0;
// Fits the plain function pointer PopupScoreboard::milliseconds, which cannot carry state; that is
// why the time lives in a variable outside the fixture.
DWORD testClock()
{
    return clockNow;
}

int sounds = 0;
// Takes no notice of which sound it is given. The tests tell whistle from applause only by the
// moment at which the count rises.
void countSound(Audio::SoundData*)
{
    ++sounds;
}

// Null while there is no program host. SetUp stops the test in that case, and TearDown asks again
// because it also runs after a failed SetUp.
HKEY programKey()
{
    return ProgramHost::instance ? ProgramHost::instance->getRegistryKey() : nullptr;
}

// Redirects three static hooks (the scoreboard's clock, the camera's question whether a game is
// open, and the sound output) and gives each test an empty pair of records. The hooks outlive the
// fixture object, so each one replaced in SetUp has to be put back in TearDown.
class GameWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedClock = Dialog::PopupScoreboard::milliseconds;
        Dialog::PopupScoreboard::milliseconds = testClock;
        savedHook = Room::Camera::isGameOpen;
        Room::Camera::isGameOpen = Dialog::isGameWindowOpen;
        savedPlay = Audio::Sound2D::playHook;
        Audio::Sound2D::playHook = countSound;
        sounds = 0;
        clockNow = 50000;
        // Stands after the hooks are replaced. A failure here leaves SetUp early, but TearDown
        // still runs and restores them.
        ASSERT_NE(nullptr, programKey());
        // The results are ignored on purpose: a value that does not exist is as good as a deleted
        // one.
        RegDeleteValueW(programKey(), Dialog::Game::dazeZodaRecord);
        RegDeleteValueW(programKey(), Dialog::Game::basketballRecord);
    }
    // The windows go first. The game window keeps a pointer to played, which dies with the fixture
    // soon after this, and a board still open should not change over to another clock.
    void TearDown() override
    {
        dialog->closeAll();
        dialog->update();
        Dialog::PopupScoreboard::milliseconds = savedClock;
        Room::Camera::isGameOpen = savedHook;
        Audio::Sound2D::playHook = savedPlay;
        if (programKey()) {
            RegDeleteValueW(programKey(), Dialog::Game::dazeZodaRecord);
            RegDeleteValueW(programKey(), Dialog::Game::basketballRecord);
        }
    }

    // Null when no game window could be created, so callers assert the result. What played should
    // answer has to be set before this call.
    Dialog::Game* open(Window* window)
    {
        Dialog::Game* game = dialog->createGame();
        if (game)
            game->open(window, &played);
        return game;
    }
    static bool regionHolds(HWND window, int x, int y)
    {
        // GetWindowRgn copies into a region that already exists, so an empty one is made first and
        // deleted at the end. A window without a region gives ERROR and counts as not holding the
        // point. The coordinates are relative to the window's own upper left corner, not to the
        // screen.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        const bool inside = GetWindowRgn(window, region) != ERROR && PtInRegion(region, x, y);
        DeleteObject(region);
        return inside;
    }
    static HWND programHandle(Window* window) { return DialogHost::instance->getHandle(window); }

    RecordingGame played;
    DWORD (*savedClock)() = nullptr;
    bool (*savedHook)() = nullptr;
    Audio::Sound2D::PlayHook savedPlay = nullptr;
};

TEST_F(GameWindow, OpensFadedInOverTheWindowWithOnlyItsTwoButtonsShown)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    ASSERT_NE(nullptr, game->hwnd);
    wchar_t name[32] = {};
    GetClassNameW(game->hwnd, name, 32);
    EXPECT_STREQ(L"ClassGame", name);
    EXPECT_NE(0, GetWindowLongW(game->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT own, program;
    GetWindowRect(game->hwnd, &own);
    GetWindowRect(programHandle(firstWindow()), &program);
    EXPECT_TRUE(EqualRect(&own, &program));
    // Opening again does nothing.
    RecordingGame other;
    // Both the window and the game differ from the first call, so the check below would notice if
    // the second open replaced the game.
    game->open(secondWindow(), &other);
    EXPECT_EQ(&played, game->game);

    // The fade moves on by timer messages, so the queue has to be pumped until the state changes.
    ASSERT_TRUE(pumpUntil([&] { return game->fadeState == Dialog::Game::shown; }, 3000));
    EXPECT_EQ(190, game->alpha);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    // Asks the system what is really set on the window. The field game->alpha alone would not show
    // that the value was ever applied.
    ASSERT_TRUE(GetLayeredWindowAttributes(game->hwnd, &key, &alpha, &flags));
    EXPECT_EQ(RGB(255, 255, 0), key);
    EXPECT_EQ(190, alpha);
    EXPECT_EQ(DWORD(LWA_COLORKEY | LWA_ALPHA), flags);

    // The region is asked in window coordinates, so only the size of the screen rectangle is used,
    // not its position.
    const int width = own.right - own.left, height = own.bottom - own.top;
    EXPECT_TRUE(IsWindowEnabled(game->startButton));
    EXPECT_TRUE(regionHolds(game->hwnd, width / 2, height / 2)) << "the start button";
    EXPECT_TRUE(regionHolds(game->hwnd, 80, 40)) << "the exit button";
    // A window neither draws nor takes the mouse outside its region. This gap is what leaves the
    // room visible and clickable between the buttons.
    EXPECT_FALSE(regionHolds(game->hwnd, width / 2, 30)) << "the room between them";
    EXPECT_TRUE(Dialog::isGameWindowOpen());
}

TEST_F(GameWindow, StartHidesTheStartButtonUntilTheTimeIsOverAndARelayoutKeepsItHidden)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    // SendMessageW returns after the command has been handled, so the checks can follow without
    // pumping.
    SendMessageW(game->hwnd, WM_COMMAND, Dialog::Game::commandStart, 0);
    EXPECT_EQ(1, played.count("start"));
    EXPECT_FALSE(IsWindowVisible(game->startButton));
    RECT own;
    GetWindowRect(game->hwnd, &own);
    // Hiding the button is not enough: its place must leave the region too, or the overlay would
    // still cover the middle of the room.
    EXPECT_FALSE(regionHolds(game->hwnd, (own.right - own.left) / 2, (own.bottom - own.top) / 2));
    Dialog::PopupScoreboard* board = dialog->getPopupScoreboard();
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(Dialog::PopupScoreboard::starting, board->gameState);

    // The layout is made anew while the game runs. It must respect the hidden state and keep the
    // exit button's place in the region.
    game->relayout();
    ASSERT_NE(nullptr, game->startButton);
    EXPECT_FALSE(IsWindowVisible(game->startButton));
    EXPECT_TRUE(regionHolds(game->hwnd, 80, 40));

    // The way back undoes both halves, the visibility of the button and the hole in the region.
    game->showStart();
    EXPECT_TRUE(IsWindowVisible(game->startButton));
    EXPECT_TRUE(regionHolds(game->hwnd, (own.right - own.left) / 2, (own.bottom - own.top) / 2));
}

TEST_F(GameWindow, WithoutItsBallTheStartStaysDisabledAndTheMissingBallNoticeShows)
{
    // Both answers are set before open, because the checks come right after it with no message
    // pumped in between.
    played.ready = 0;
    played.kind = GameInterface::basketball;
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    EXPECT_FALSE(IsWindowEnabled(game->startButton));
    EXPECT_NE(nullptr, dialog->getPopupInfo());
    EXPECT_NE(nullptr, dialog->getPopupGuide());
    ASSERT_NE(nullptr, dialog->getPopupScoreboard());
    // The kind of game chooses the record's name: basketball here, while the other tests run with
    // dazeZoda.
    EXPECT_STREQ(L"GameBasketballRecord", dialog->getPopupScoreboard()->recordName.getText());
}

TEST_F(GameWindow, LeftPressesOfItsOwnWindowReachTheGameAndOthersDoNot)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    // The foreign window comes first. Were its presses passed on, the list would hold down, up,
    // down, up instead of a single pair.
    for (Window* window : {secondWindow(), firstWindow()}) {
        SendMessageW(programHandle(window), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
        SendMessageW(programHandle(window), WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    }
    EXPECT_EQ((std::vector<std::string>{"down", "up"}), played.calls);
}

TEST_F(GameWindow, TheCameraRestsWhileItIsOpenAndMovesAgainAfterItClosed)
{
    Room* room = DialogHost::instance->getRoom(firstWindow());
    ASSERT_NE(nullptr, room);
    ASSERT_NE(nullptr, room->getCamera());
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    EXPECT_TRUE(firstWindow()->isGameOpen());
    // The same call is made twice in this test, refused here and accepted after the exit, so the
    // open game is the only difference between them.
    room->getCamera()->setPreset(2);
    EXPECT_FALSE(room->getCamera()->isPreset(2)) << "refused while the game is open";

    SendMessageW(game->hwnd, WM_COMMAND, Dialog::Game::commandExit, 0);
    EXPECT_EQ(1, played.count("exit"));
    // The exit command only starts the fade-out; the handle becomes null when the timer steps have
    // finished it.
    ASSERT_TRUE(pumpUntil([&] { return game->hwnd == nullptr; }, 3000));
    // The closed window's object stays until update runs, and only then does getGame return null.
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getGame());
    EXPECT_FALSE(firstWindow()->isGameOpen());
    room->getCamera()->setPreset(2);
    EXPECT_TRUE(room->getCamera()->isPreset(2));
    // The room belongs to the program and outlives this test, so its preset is put back to 0.
    room->getCamera()->setPreset(0);
}

TEST_F(GameWindow, ExitDuringTheFadeInFadesOutFromTheCurrentAlpha)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    // Two fade steps without pumping (no timer message comes in between).
    game->onTimer();
    game->onTimer();
    const int reached = game->alpha;
    ASSERT_EQ(70, reached);
    SendMessageW(game->hwnd, WM_COMMAND, Dialog::Game::commandExit, 0);
    // The command turns the direction at once but leaves the alpha to the next step, which gives
    // 70 - 35 = 35 and not a jump to 190 first.
    EXPECT_EQ(Dialog::Game::fadingOut, game->fadeState);
    game->onTimer();
    EXPECT_EQ(reached - 35, game->alpha);
    ASSERT_TRUE(pumpUntil([&] { return game->hwnd == nullptr; }, 3000));
    // This test does not call update, so the closed window must still be marked for destruction
    // here.
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::gameBit);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // The query fails for a class that is not registered. Windows refuses to unregister a class
    // while a window of it exists, so this also shows that the window is gone.
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ClassGame", &windowClass)) << "unregistered";
}

TEST_F(GameWindow, AGameGoingAwayIsForgottenWithoutItsExitAndTheOverlayFadesOut)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    RecordingGame other;
    // The pointer decides: a game that is not the one being played must not close the overlay.
    game->forget(&other);
    EXPECT_EQ(&played, game->game) << "another game changes nothing";
    EXPECT_NE(Dialog::Game::fadingOut, game->fadeState);

    game->forget(&played);
    // With the pointer cleared, the fade-out that still runs can no longer call into a game that
    // is being destroyed.
    EXPECT_EQ(nullptr, game->game);
    EXPECT_EQ(Dialog::Game::fadingOut, game->fadeState);
    EXPECT_EQ(0, played.count("exit")) << "the game is going already";
    ASSERT_TRUE(pumpUntil([&] { return game->hwnd == nullptr; }, 3000));
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getGame());
}

TEST_F(GameWindow, ScreenshotNeverShowsTheKeyColour)
{
    Dialog::Game* game = open(firstWindow());
    ASSERT_NE(nullptr, game);
    ASSERT_TRUE(pumpUntil([&] { return game->fadeState == Dialog::Game::shown; }, 3000));
    // The condition is never true, so this pumps for the full time and lets the screen catch up
    // before the shot.
    pumpUntil([] { return false; }, 300);
    RootScreenShot shot;
    ASSERT_TRUE(shot.take()) << shot.why();
    RECT own;
    GetWindowRect(game->hwnd, &own);
    RECT exitArea;
    GetWindowRect(game->exitButton, &exitArea);
    const uint32_t outside = shot.pixel((own.left + own.right) / 2, own.top + 100);
    const uint32_t button = shot.pixel(exitArea.left + 5, (exitArea.top + exitArea.bottom) / 2);
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7. The key colour 0xFFFF00 gives
    // 255, 255, 0 and is caught; the limits leave room for slightly altered shades.
    auto yellow = [](uint32_t pixel) {
        return ((pixel >> 16) & 255) > 200 && ((pixel >> 8) & 255) > 200 && (pixel & 255) < 60;
    };
    EXPECT_FALSE(yellow(outside)) << "the background shows: " << std::hex << outside;
    EXPECT_FALSE(yellow(button)) << "the button's place shows the background: " << std::hex << button;
}

// Works on a key of its own instead of the program's, so it needs no fixture and no open window.
TEST(GameRecords, OnlyExactlyFourBytesOfBinaryAreARecord)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\QuorvelTests\\GameRecords", &key));
    // The first bytes 7, 1, 0, 0 mean 7 + 1 * 256 = 263. The eight-byte case starts with the same
    // four and still has to give 0, so the reader must check the length and not just take the
    // front of a longer value.
    struct Case
    {
        DWORD type;
        std::vector<BYTE> bytes;
        int32_t record;
    } cases[] = {
        {REG_BINARY, {7, 1, 0, 0}, 263},
        {REG_BINARY, {0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
        {REG_BINARY, {7, 1, 0}, 0},
        {REG_BINARY, {7, 1, 0, 0, 0, 0, 0, 0}, 0},
        {REG_BINARY, std::vector<BYTE>(64, 9), 0},
        {REG_BINARY, {}, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"GameDazeZodaRecord", 0, c.type, c.bytes.data(), DWORD(c.bytes.size())));
        EXPECT_EQ(c.record, Dialog::PopupScoreboard::readRecord(key, L"GameDazeZodaRecord")) << c.bytes.size();
    }
    // A missing value reads as 0, the same as a malformed one; callers cannot tell the two apart.
    EXPECT_EQ(0, Dialog::PopupScoreboard::readRecord(key, L"Missing"));
    // Written back as four little-endian bytes of REG_BINARY.
    ASSERT_TRUE(Dialog::PopupScoreboard::writeRecord(key, L"GameDazeZodaRecord", 0x01020304));
    BYTE bytes[16] = {};
    // The size goes in as the buffer's 16 bytes and comes back as the stored length, so a value
    // longer than four bytes would show.
    DWORD type = 0, size = sizeof(bytes);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"GameDazeZodaRecord", nullptr, &type, bytes, &size));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0, memcmp(bytes, "\x04\x03\x02\x01", 4));
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuorvelTests\\GameRecords");
}

// Tests the board by itself, without a game window, and drives it by calling tick directly. It
// starts from a stored record of 2 so that points below, at and above a record can be tried.
class Scoreboard : public GameWindow
{
protected:
    Dialog::PopupScoreboard* board = nullptr;

    void SetUp() override
    {
        GameWindow::SetUp();
        // A failed assertion leaves only the function it stands in, so the base SetUp's failure
        // has to be asked for here.
        if (HasFatalFailure())
            return;
        Dialog::Game::resetRecords();
        // Has to come before setup, after which the board is expected to hold this record.
        Dialog::PopupScoreboard::writeRecord(programKey(), Dialog::Game::dazeZodaRecord, 2);
        board = dialog->createPopupScoreboard();
        ASSERT_NE(nullptr, board);
        board->setup(firstWindow(), 0, Dialog::Game::dazeZodaRecord);
        ASSERT_NE(nullptr, board->hwnd);
    }
    // The clock at ms after the start of the phase, and one timer step.
    void at(DWORD ms)
    {
        // Sets the time from the start of the phase and does not add to the last call: at(999)
        // followed by at(1000) moves the clock by one millisecond.
        clockNow = phase + ms;
        board->tick();
    }
    std::wstring shown(HWND window) const { return windowText(window); }

    // Set by the test when it starts the board and again at the whistle, because the running time
    // is counted from the whistle.
    DWORD phase = 0;
};

TEST_F(Scoreboard, ShowsOneThirtyForTheFirstSecondThenCountsFromOneTwentyNine)
{
    EXPECT_EQ(2, board->record);
    EXPECT_EQ(L" 2", shown(board->recordValue));
    phase = clockNow;
    board->start();
    EXPECT_EQ(L"1:30", shown(board->timeWindow));
    at(1000);
    EXPECT_EQ(L"1:30", shown(board->timeWindow));
    EXPECT_EQ(Dialog::PopupScoreboard::starting, board->gameState);
    EXPECT_EQ(0, sounds);
    // The starting second must be exceeded, not just reached: 1000 still shows 1:30, 1001 whistles
    // and shows 1:29.
    at(1001);
    EXPECT_EQ(1, sounds) << "the whistle";
    EXPECT_EQ(L"1:29", shown(board->timeWindow));
    phase = clockNow;
    at(999);
    EXPECT_EQ(L"1:29", shown(board->timeWindow));
    at(1000);
    EXPECT_EQ(L"1:28", shown(board->timeWindow));
    // Whole seconds are taken from 89: 89 - 29 = 60 shows 1:00, and 80500 ms below counts as 80,
    // leaving 0:09.
    at(29000);
    EXPECT_EQ(L"1:00", shown(board->timeWindow));
    at(80500);
    EXPECT_EQ(L"0:09", shown(board->timeWindow));
    EXPECT_FALSE(board->takeTimeOver());
}

TEST_F(Scoreboard, ScoresCountUntilTheTimeShowsZeroAndARecordIsStoredAtOnce)
{
    phase = clockNow;
    board->start();
    board->addPoints(5);
    EXPECT_EQ(0, board->points) << "not before the whistle";
    at(1001);
    phase = clockNow;
    sounds = 0;
    // Two scores within one timer period both count, each with its applause.
    board->addPoints(1);
    board->addPoints(1);
    EXPECT_EQ(2, board->points);
    EXPECT_EQ(2, sounds);
    EXPECT_EQ(2, Dialog::PopupScoreboard::readRecord(programKey(), Dialog::Game::dazeZodaRecord));
    // The two points before only equalled the record of 2. These bring the total to 4, which beats
    // it and must reach the registry without waiting for the end.
    board->addPoints(2);
    EXPECT_EQ(4, Dialog::PopupScoreboard::readRecord(programKey(), Dialog::Game::dazeZodaRecord))
        << "written the moment it is reached";
    EXPECT_EQ(L" 4", shown(board->recordValue));
    EXPECT_EQ(L" 4", shown(board->pointsValue));

    // The last second: 0:01 still counts.
    at(88000);
    EXPECT_EQ(L"0:01", shown(board->timeWindow));
    board->addPoints(1);
    EXPECT_EQ(5, board->points);
    // 89 - 89 = 0, so the same tick that shows 0:00 also ends the game. Points after it neither
    // count nor sound.
    at(89000);
    EXPECT_EQ(L"0:00", shown(board->timeWindow));
    EXPECT_EQ(Dialog::PopupScoreboard::timeOver, board->gameState);
    sounds = 0;
    board->addPoints(1);
    EXPECT_EQ(5, board->points);
    EXPECT_EQ(0, sounds);

    // Reports the end once. The first call also resets points and time for the next game, while
    // the stored record of 5 stays.
    EXPECT_TRUE(board->takeTimeOver());
    EXPECT_FALSE(board->takeTimeOver());
    EXPECT_EQ(0, board->points);
    EXPECT_EQ(L"1:30", shown(board->timeWindow));
    EXPECT_EQ(L" 0", shown(board->pointsValue));
    EXPECT_EQ(5, Dialog::PopupScoreboard::readRecord(programKey(), Dialog::Game::dazeZodaRecord));

    Dialog::Game::resetRecords();
    EXPECT_EQ(0, Dialog::PopupScoreboard::readRecord(programKey(), Dialog::Game::dazeZodaRecord));
    EXPECT_EQ(0, Dialog::PopupScoreboard::readRecord(programKey(), Dialog::Game::basketballRecord));
}

TEST_F(Scoreboard, ScreenshotShowsTheBoardsBlackBoxesOnTheGreyBody)
{
    ASSERT_TRUE(pumpUntil([&] { return board->progress >= 1.0f; }, 3000));
    // A fixed place makes the sample points simple sums: 600 or 400 plus an offset inside the
    // board. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(board->hwnd, nullptr, 600, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpUntil([] { return false; }, 300);
    // Only windows above the board in the stacking order can hide it.
    RECT area;
    GetWindowRect(board->hwnd, &area);
    // Walks from the board towards the top of the stacking order. An overlap skips the test
    // instead of failing it, as the pixels would belong to the other window.
    for (HWND above = GetWindow(board->hwnd, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        RECT other, both;
        if (IsWindowVisible(above) && GetWindowRect(above, &other) && IntersectRect(&both, &other, &area))
            GTEST_SKIP() << "another window covers the board";
    }
    RootScreenShot shot;
    ASSERT_TRUE(shot.take()) << shot.why();
    RECT body = board->body;
    // The grey body beside the picture, the black box behind the points.
    const uint32_t grey = shot.pixel(600 + body.left + 70, 400 + body.bottom - 20);
    const uint32_t black = shot.pixel(600 + body.left + 12, 400 + body.bottom - 40);
    // Takes red, green and blue in turn. Grey may lie from 70 to 150 and black up to 40, so the
    // two ranges cannot be mistaken for each other.
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(110, int(grey >> shift) & 255, 40) << std::hex << grey;
        EXPECT_NEAR(0, int(black >> shift) & 255, 40) << std::hex << black;
    }
}

} // namespace
