// The goal-wall game as a user plays it on the desktop stand-in: the command of the desktop
// menu's goal-wall entry starts it and a click on "Start Game" starts the clock; while the left
// button is held the aim arrow turns from blue to red, a right click on the game's ball shows no
// menu (the same ball before the game shows its own), and a drag across the desktop draws no
// lasso (it does without a game). Proof by the program's frames and by the popup menus of the
// program and the stand-in; pictures of a failed check are kept in the build folder's
// "test-artefacts/quorvel-scenario".
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using namespace quorvelScenario;

const UINT goalWallCommand = 30049;
// Where the test's soccer ball is dropped: on the floor in front of the goal wall, where both
// the room's view and the game's view show it.
const float ballX = 1.6f, ballY = -3.2f, dropZ = 7.4f;

int red(uint32_t p)
{
    return int(p >> 16 & 0xFF);
}
int green(uint32_t p)
{
    return int(p >> 8 & 0xFF);
}
int blue(uint32_t p)
{
    return int(p & 0xFF);
}

template<class T> void append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// A desk object's record of a soccer ball (kind 4, variant 1) at the point, upright, at the
// desk objects' scale 0.85, with no stand and no fixation.
std::vector<uint8_t> soccerBallRecord(const char* name, float x, float y, float z)
{
    std::vector<uint8_t> bytes;
    const int32_t length = int32_t(strlen(name));
    append(bytes, length);
    bytes.insert(bytes.end(), name, name + length);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    for (float f : m)
        append(bytes, f);
    append(bytes, 0.85f);
    for (int32_t field : {4, 1, 0, 0})
        append(bytes, field);
    return bytes;
}

// The place stored in a desk object's record "DC%03i"; false when it is missing or short.
bool storedPlace(int index, float place[3])
{
    wchar_t name[16];
    wsprintfW(name, L"DC%03i", index);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const std::vector<uint8_t> bytes = readValue(key, name);
    RegCloseKey(key);
    int32_t length = 0;
    if (bytes.size() < 4)
        return false;
    memcpy(&length, bytes.data(), 4);
    if (length < 0 || bytes.size() < size_t(4 + length + 64))
        return false;
    memcpy(place, bytes.data() + 4 + length + 48, 12);
    return true;
}

void keep(const Picture& picture, const std::string& name)
{
    CreateDirectoryW(buildPath(L"test-artefacts").c_str(), nullptr);
    CreateDirectoryW(buildPath(L"test-artefacts\\quorvel-scenario").c_str(), nullptr);
    picture.writeBmp(buildPath(L"test-artefacts\\quorvel-scenario\\games-" + std::wstring(name.begin(), name.end()) +
                               L".bmp"));
}

class ScenarioGames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshProgramData(true);
        // The room's one desk object: a soccer ball, which the game takes as its ball.
        writeValue(L"DC Count", std::vector<uint8_t>{1, 0, 0, 0});
        writeValue(L"DC001", soccerBallRecord("Game ball", ballX, ballY, dropZ));
        releaseInput();
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelGamesFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    void TearDown() override
    {
        releaseInput();
        for (DWORD process : {program.id(), standIn.id()})
            if (const HWND menu = visibleWindowOf(process, L"#32768"))
                PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        program.stop();
    }

    bool frameOf(Frame& frame) { return quorvelScenario::frameOf(program, frame); }
    bool restingFrame(Frame& frame) { return quorvelScenario::restingFrame(program, frame); }

    // The frame's pixel on the screen.
    POINT onScreen(float x, float y) const
    {
        POINT at = {LONG(x), LONG(y)};
        ClientToScreen(program.window(), &at);
        return at;
    }

    // The cursor at the frame's pixel, seen by the program's next frames. A click may have given
    // the stand-in the front: the test's window takes it back when the move was refused.
    bool cursorAt(float x, float y, Frame& frame)
    {
        const POINT at = onScreen(x, y);
        POINT cursor = {};
        mouseTo(at.x, at.y);
        Sleep(200);
        GetCursorPos(&cursor);
        if (cursor.x != at.x || cursor.y != at.y) {
            const CursorFront front;
            mouseTo(at.x, at.y);
            Sleep(200);
            GetCursorPos(&cursor);
        }
        if (cursor.x != at.x || cursor.y != at.y) {
            ADD_FAILURE() << "the cursor stands at " << cursor.x << ", " << cursor.y << ", not " << at.x << ", " << at.y;
            return false;
        }
        return frameOf(frame) && frameOf(frame);
    }

    // The ball once it has come to rest, as its record stores it.
    bool restingBall(float place[3])
    {
        float last[3] = {1e9f, 1e9f, 1e9f};
        for (int i = 0; i < 60; ++i) {
            Sleep(500);
            if (storedPlace(1, place) && memcmp(place, last, sizeof last) == 0 && place[2] > dropZ + 0.1f)
                return true;
            if (storedPlace(1, place))
                memcpy(last, place, sizeof last);
        }
        ADD_FAILURE() << "the ball's record did not come to rest";
        return false;
    }

    // The game started by the command of the desktop menu's goal-wall entry: the camera moves to
    // the game's view and stands still there.
    bool startGame(const Frame& room, Frame& game)
    {
        PostMessageW(program.window(), WM_COMMAND, goalWallCommand, 0);
        Frame last = room;
        for (int i = 0; i < 200; ++i) {
            if (!frameOf(game))
                return false;
            const bool moved = memcmp(game.viewProjection, room.viewProjection, sizeof room.viewProjection) != 0;
            if (moved && memcmp(game.viewProjection, last.viewProjection, sizeof last.viewProjection) == 0)
                return true;
            last = game;
        }
        ADD_FAILURE() << "the camera did not settle in the game's view";
        return false;
    }

    // A click on "Start Game", which stands in the middle of the view.
    bool pressStartGame(const Frame& game)
    {
        Frame frame;
        if (!cursorAt(game.picture.width / 2.0f, game.picture.height / 2.0f, frame))
            return false;
        mouseButton(true);
        if (!frameOf(frame))
            return false;
        mouseButton(false);
        return frameOf(frame);
    }

    // A visible popup menu of the program or the stand-in within the time.
    HWND waitForMenu(DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        do {
            for (DWORD process : {program.id(), standIn.id()})
                if (const HWND menu = visibleWindowOf(process, L"#32768"))
                    return menu;
            Sleep(100);
        } while (GetTickCount() - start < milliseconds);
        return nullptr;
    }

    bool closeMenu(HWND menu)
    {
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0);
        for (int i = 0; i < 50 && IsWindow(menu) && IsWindowVisible(menu); ++i)
            Sleep(100);
        return !IsWindow(menu) || !IsWindowVisible(menu);
    }

    // A left drag from the point right, then down (fractions of the view), with frames on the
    // way; the frame while the button is still down, then the button let go.
    bool drag(const Frame& from, float x, float y, Frame& dragged)
    {
        const float w = float(from.picture.width), h = float(from.picture.height);
        if (!cursorAt(x * w, y * h, dragged))
            return false;
        mouseButton(true);
        if (!frameOf(dragged))
            return false;
        const POINT start = onScreen(x * w, y * h);
        const int across = int(0.2f * w), down = int(0.2f * h);
        for (int step = 1; step <= 10; ++step) {
            mouseTo(start.x + across * step / 10, start.y);
            if (!frameOf(dragged))
                return false;
        }
        for (int step = 1; step <= 10; ++step) {
            mouseTo(start.x + across, start.y + down * step / 10);
            if (!frameOf(dragged))
                return false;
        }
        const bool seen = frameOf(dragged);
        mouseButton(false);
        return seen;
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

// The positions of the arrow's outline: pure blue pixels of the first frame.
std::vector<size_t> pureBlue(const Picture& picture)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        if (blue(p) >= 250 && red(p) <= 5 && green(p) <= 5)
            at.push_back(i);
    }
    return at;
}

// The share of the positions whose colour lies on the way from blue to red (no green, red and
// blue adding up to full), and the mean red there.
struct ArrowColour
{
    ArrowColour(const Picture& picture, const std::vector<size_t>& at)
    {
        double sum = 0.0;
        int onTheWay = 0;
        for (size_t i : at) {
            const uint32_t p = picture.pixels[i];
            sum += red(p);
            if (green(p) <= 5 && red(p) + blue(p) >= 248 && red(p) + blue(p) <= 256)
                ++onTheWay;
        }
        share = at.empty() ? 0.0 : double(onTheWay) / double(at.size());
        meanRed = at.empty() ? 0.0 : sum / double(at.size());
    }
    double share = 0.0;
    double meanRed = 0.0;
};

TEST_F(ScenarioGames, TheAimArrowTurnsFromBlueToRedWhileTheButtonIsHeld)
{
    Frame room, game, aiming;
    ASSERT_TRUE(restingFrame(room));
    CursorFront front;
    ASSERT_TRUE(startGame(room, game));
    ASSERT_TRUE(pressStartGame(game));
    // The cursor low in the view, behind the ball: it aims.
    ASSERT_TRUE(cursorAt(game.picture.width * 0.5f, game.picture.height * 0.9f, aiming));
    ASSERT_TRUE(frameOf(aiming));
    const std::vector<size_t> outline = pureBlue(aiming.picture);
    if (outline.size() < 20)
        keep(aiming.picture, "arrow-aiming");
    ASSERT_LE(20u, outline.size()) << "no blue arrow while aiming";

    // Held: a first frame a little after the press (the program takes its posted frame requests
    // before the input), then frames as they come until the button has been down for 1.5 s
    // (the strength is full after about 0.9 s).
    mouseButton(true);
    const DWORD pressed = GetTickCount();
    Sleep(300);
    std::vector<Frame> held;
    while (GetTickCount() - pressed < 1500) {
        Frame frame;
        ASSERT_TRUE(frameOf(frame));
        held.push_back(frame);
    }
    Frame full;
    ASSERT_TRUE(frameOf(full));
    mouseButton(false);

    const ArrowColour last(full.picture, outline);
    EXPECT_LE(0.8, last.share) << "the outline leaves the way from blue to red";
    EXPECT_LE(245.0, last.meanRed) << "red once the strength is full";
    double previous = 0.0;
    bool between = false;
    for (size_t i = 0; i < held.size(); ++i) {
        const ArrowColour colour(held[i].picture, outline);
        EXPECT_LE(0.8, colour.share) << "held frame " << i << " of " << held.size();
        EXPECT_LE(previous - 3.0, colour.meanRed) << "held frame " << i << ": the red went back";
        previous = colour.meanRed;
        between = between || (colour.meanRed > 30.0 && colour.meanRed < 225.0);
    }
    EXPECT_TRUE(between) << "no frame between blue and red among " << held.size();
    if (HasFailure()) {
        keep(aiming.picture, "arrow-aiming");
        for (size_t i = 0; i < held.size(); ++i)
            keep(held[i].picture, "arrow-held-" + std::to_string(i));
        keep(full.picture, "arrow-full");
    }
}

TEST_F(ScenarioGames, ARightClickOnTheGamesBallShowsNoMenu)
{
    Frame room, game, frame;
    ASSERT_TRUE(restingFrame(room));
    float ball[3] = {};
    ASSERT_TRUE(restingBall(ball));
    float px = 0.0f, py = 0.0f;
    CursorFront front;

    // Before the game the ball has its own menu.
    ASSERT_TRUE(room.project(ball[0], ball[1], ball[2], px, py));
    ASSERT_TRUE(cursorAt(px, py, frame));
    rightClick(60);
    HWND menu = waitForMenu(5000);
    if (!menu)
        keep(room.picture, "ball-room");
    ASSERT_TRUE(menu) << "no menu on the ball before the game, at " << px << ", " << py;
    DWORD owner = 0;
    GetWindowThreadProcessId(menu, &owner);
    EXPECT_EQ(program.id(), owner) << "the stand-in's desktop menu: the click missed the ball";
    ASSERT_TRUE(closeMenu(menu));

    ASSERT_TRUE(restingFrame(room));
    ASSERT_TRUE(startGame(room, game));
    // During the game a right click beside the ball still reaches the desktop: a menu.
    ASSERT_TRUE(game.project(ball[0] + 2.5f, ball[1] + 2.0f, ball[2], px, py));
    ASSERT_TRUE(cursorAt(px, py, frame));
    rightClick(60);
    menu = waitForMenu(5000);
    ASSERT_TRUE(menu) << "no menu beside the ball during the game";
    ASSERT_TRUE(closeMenu(menu));

    // On the game's ball: none.
    ASSERT_TRUE(game.project(ball[0], ball[1], ball[2], px, py));
    ASSERT_TRUE(cursorAt(px, py, frame));
    rightClick(60);
    menu = waitForMenu(3000);
    if (menu) {
        keep(game.picture, "ball-game");
        closeMenu(menu);
    }
    EXPECT_FALSE(menu) << "a menu on the game's ball at " << px << ", " << py;
}

// Pixels of the lasso's outline colour in the frame that the earlier frame has not.
int newLassoPixels(const Picture& before, const Picture& after)
{
    auto lasso = [](uint32_t p) { return abs(red(p) - 48) <= 3 && abs(green(p) - 96) <= 3 && abs(blue(p) - 192) <= 3; };
    int count = 0;
    for (size_t i = 0; i < after.pixels.size() && i < before.pixels.size(); ++i)
        count += lasso(after.pixels[i]) && !lasso(before.pixels[i]) ? 1 : 0;
    return count;
}

TEST_F(ScenarioGames, ADragAcrossTheDesktopDuringTheGameDrawsNoLasso)
{
    Frame room, game, dragged;
    ASSERT_TRUE(restingFrame(room));
    CursorFront front;
    // Without a game the drag draws its lasso.
    ASSERT_TRUE(drag(room, 0.15f, 0.4f, dragged));
    const int lassoInRoom = newLassoPixels(room.picture, dragged.picture);
    if (lassoInRoom < 30) {
        keep(room.picture, "drag-room");
        keep(dragged.picture, "drag-room-dragged");
    }
    ASSERT_LE(30, lassoInRoom) << "no lasso without a game";

    ASSERT_TRUE(restingFrame(room));
    ASSERT_TRUE(startGame(room, game));
    // Before "Start Game" and while aiming (where the press charges the shot).
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "before Start Game" : "aiming");
        if (phase == 1) {
            ASSERT_TRUE(pressStartGame(game));
        }
        Frame before;
        ASSERT_TRUE(frameOf(before));
        ASSERT_TRUE(drag(before, 0.6f, 0.6f, dragged));
        const int lasso = newLassoPixels(before.picture, dragged.picture);
        if (lasso) {
            keep(before.picture, "drag-game-" + std::to_string(phase));
            keep(dragged.picture, "drag-game-dragged-" + std::to_string(phase));
        }
        EXPECT_EQ(0, lasso);
    }
}

} // namespace
