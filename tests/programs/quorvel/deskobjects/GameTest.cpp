// The mini games in a headless room with an injected clock: the scoreboard's clock, points and
// stored record; the goal wall's strength, shots through the physics, holes and ball reset; the
// manager's start, "Exit", "Start Game", the record reset, the game ball and the hidden area.
#include "deskobjects/Ball.h"
#include "deskobjects/DazeZoda.h"
#include "deskobjects/Game.h"
#include "deskobjects/Plant.h"
#include "deskobjects/Scoreboard.h"

#include "DeskFixture.h"

#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"

#include <math.h>

#include <string>
#include <vector>

namespace {

// Time in milliseconds that moves only when a test moves it, so limits such as 1000 against 1001
// ms can be hit exactly.
DWORD fakeNow = 0;
DWORD fakeClock()
{
    return fakeNow;
}

// Every random draw returns this value, so a test picks the outcome by setting it before the frame
// that draws.
float fakeFraction = 0.5f;
float fakeRandom()
{
    return fakeFraction;
}

std::vector<std::wstring> played;
// Turns the played sound back into a name by comparing pointers with what find() returns for each
// known name. Null and unknown sounds are kept under names of their own, so they never add to a
// count of the known ones.
void recordPlay(Audio::SoundData* data)
{
    if (!data) {
        played.push_back(L"(none)");
        return;
    }
    for (const wchar_t* name : {L"Whistle01", L"Applause01", L"BallShoot01"})
        if (Audio::SoundData::find(String(name)) == data) {
            played.push_back(name);
            return;
        }
    played.push_back(L"(other)");
}

int countOf(const wchar_t* name)
{
    int n = 0;
    for (const std::wstring& s : played)
        n += s == name ? 1 : 0;
    return n;
}

// The floor of the game's room lies at z = 8.1 as in the program's room.
const float gameFloor = 8.1f;

vec3d plus(const vec3d& a, float x, float y, float z)
{
    return vec3d(a.x + x, a.y + y, a.z + z);
}

// Answers the game's questions from plain members: a test steers the mouse by assigning the ray,
// adds icons to the list and reads how often idling was reset.
struct TestGameHost : Game::Host
{
    EntityManager* sceneOf = nullptr;
    vec3d rayOrigin{0.0f, -12.0f, 4.0f};
    vec3d rayDirection{0.0f, 1.0f, 0.0f};
    std::vector<QVEntity*> iconList;
    int idleResets = 0;

    bool mouseRay(vec3d& origin, vec3d& direction) override
    {
        origin = rayOrigin;
        direction = rayDirection;
        return true;
    }
    const std::vector<QVEntity*>* icons() override { return &iconList; }
    bbox3d roomBox() override
    {
        bbox3d box;
        box.min = vec3d(-6.0f, -6.0f, 0.0f);
        // The game's ball place and holes are measured from this floor at 8.1, not from the
        // fixture's floorZ of 5.
        box.max = vec3d(6.0f, 6.0f, gameFloor);
        box.updateCenter();
        return box;
    }
    void resetIdle() override { ++idleResets; }
    String text(const wchar_t* key) override
    {
        // This text carries a %i for a number; the other keys come back as their own text.
        if (wcscmp(key, L"Record2") == 0)
            return String(L"Best %i");
        return String(key);
    }
    EntityManager* scene() override { return sceneOf; }
};

class GameTest : public DeskFixture
{
protected:
    void SetUp() override
    {
        // Goes first because it creates the scene and the key that everything below and every game
        // relies on.
        DeskFixture::SetUp();
        gameHost.sceneOf = &physics.scene;
        Game::host = &gameHost;
        Game::clock = fakeClock;
        Game::random = fakeRandom;
        // The base teardown empties the maker table, so the ball's maker is put in again for each
        // test.
        Decoration::makers[Decoration::kindBall] = Ball::fromRecord;
        fakeNow = 100000;
        fakeFraction = 0.5f;
        played.clear();
        Audio::Sound2D::playHook = recordPlay;
    }
    void TearDown() override
    {
        // Ends a game the test left running while its host, the scene and the key are still in
        // place; the base teardown clears the last two.
        Game::shutDown();
        Audio::Sound2D::playHook = nullptr;
        Game::host = nullptr;
        DeskFixture::TearDown();
    }

    uint32_t storedRecord()
    {
        // Twice the expected size, so a value of five to eight bytes is still read and then fails
        // the size check, instead of looking like a missing one.
        uint8_t bytes[8] = {};
        DWORD size = sizeof bytes, type = 0;
        if (RegQueryValueExW(key, L"GameDazeZodaRecord", nullptr, &type, bytes, &size) != ERROR_SUCCESS)
            return 0xFFFFFFFFu;
        EXPECT_EQ(type, DWORD(REG_BINARY));
        EXPECT_EQ(size, 4u);
        // Puts the bytes together lowest first: 03 00 00 00 gives 3. A missing value gives
        // 0xFFFFFFFF, which cannot be confused with a stored zero.
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    // Hides the base class's storeRecord, which writes decoration records; this one writes the
    // game's best score. A scoreboard reads it when it is built, so call this before starting a
    // game.
    void storeRecord(uint32_t value)
    {
        RegSetValueExW(key, L"GameDazeZodaRecord", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), 4);
    }

    // A started goal wall with its clock past the whistle.
    Game::DazeZoda& runningGame()
    {
        Game::start(1);
        Game::DazeZoda* game = dynamic_cast<Game::DazeZoda*>(Game::game);
        EXPECT_NE(game, nullptr);
        Game::onStartClicked();
        // The whistle needs more than 1000 ms after the click and a frame to notice it. The
        // countdown then runs from this moment.
        fakeNow += 1001;
        Game::frame();
        EXPECT_EQ(game->scoreboard->getClockState(), int(Game::Scoreboard::clockRunning));
        return *game;
    }

    static void moveBall(Decoration& ball, const vec3d& to)
    {
        // Starting from the current matrix keeps rotation and scale. The new place goes to the
        // physics side first and is then synced back, so body and object agree before the next
        // Game::frame() looks at the ball.
        matrix3d m = ball.worldMatrix;
        m.m41 = to.x;
        m.m42 = to.y;
        m.m43 = to.z;
        ball.physics->setTransform(m);
        ball.physics->forceSync = 1;
        ball.physics->syncFromBody();
    }

    // Press, hold for the milliseconds with frames every 20 ms, release.
    vec3d shoot(Game::DazeZoda& game, DWORD holdMs, bool framesBetween)
    {
        // Strength gathers in Game::frame(), not on release, so a hold without frames in between
        // shoots at the lowest speed. The loop covers whole steps of 20 ms only, so holdMs should
        // be a multiple of 20.
        Game::onLeftDown();
        if (framesBetween)
            for (DWORD t = 20; t <= holdMs; t += 20) {
                fakeNow += 20;
                Game::frame();
            }
        else
            fakeNow += holdMs;
        Game::onLeftUp();
        // Read before any physics step, so gravity has not yet changed the speed or direction.
        return velocity(*game.ball);
    }

    TestGameHost gameHost;
};

// ---- Scoreboard

TEST_F(GameTest, TheClockShowsThreeMinutesUntilTheWhistleThenCountsDownAndEndsOnce)
{
    Game::Scoreboard board(nullptr, 337, String(L"GameDazeZodaRecord"));
    const DWORD start = fakeNow;
    board.startClock();
    struct Step
    {
        DWORD at;
        const wchar_t* shown;
        int state;
        int whistles;
    };
    // The whistle comes at more than 1000 ms; the countdown runs from then.
    const Step steps[] = {
        {0, L"3:00", 1, 0},          {1000, L"3:00", 1, 0},       {1001, L"2:59", 2, 1},
        {2000, L"2:59", 2, 1},        {2001, L"2:58", 2, 1},       {1001 + 59000, L"2:00", 2, 1},
        {1001 + 178999, L"0:01", 2, 1}, {1001 + 179000, L"0:00", 3, 1},
    };
    // Each time is an offset from the start, not from the step before. After the whistle the
    // display is 179 minus the whole seconds since: 59000 ms give 120, shown as 2:00, and 178999
    // ms still give 1. State 3 is the ended clock, waiting for takeTimeOver().
    for (const Step& s : steps) {
        fakeNow = start + s.at;
        board.update();
        EXPECT_STREQ(board.timeString(), s.shown) << "at " << s.at;
        EXPECT_EQ(board.getClockState(), s.state) << "at " << s.at;
        EXPECT_EQ(countOf(L"Whistle01"), s.whistles) << "at " << s.at;
    }
    // Taking the end also puts the display back to 3:00, and a further minute of updates without a
    // new startClock() must not produce a second end.
    EXPECT_TRUE(board.takeTimeOver());
    EXPECT_FALSE(board.takeTimeOver()) << "the end is reported once";
    EXPECT_STREQ(board.timeString(), L"3:00");
    fakeNow += 60000;
    board.update();
    EXPECT_FALSE(board.takeTimeOver());
}

TEST_F(GameTest, PointsCountOnlyWhileTheClockRunsAndABeatenRecordIsStoredAtOnce)
{
    storeRecord(2);
    Game::Scoreboard board(nullptr, 337, String(L"GameDazeZodaRecord"));
    EXPECT_EQ(board.getRecord(), 2) << "read from the registry";
    // Points are offered once before the start and once between start and whistle; both must be
    // dropped without applause.
    board.addPoints(2);
    board.startClock();
    board.addPoints(1);
    EXPECT_EQ(board.getPoints(), 0) << "before the whistle";
    EXPECT_EQ(countOf(L"Applause01"), 0);

    fakeNow += 1001;
    board.update();
    board.addPoints(2);
    EXPECT_EQ(storedRecord(), 2u) << "equal is not beaten";
    board.addPoints(1);
    EXPECT_EQ(board.getPoints(), 3);
    EXPECT_EQ(storedRecord(), 3u) << "stored the moment it was beaten";
    board.addPoints(2);
    EXPECT_EQ(storedRecord(), 5u);
    EXPECT_STREQ(board.pointsString(), L" 5");
    EXPECT_STREQ(board.recordString(), L" 5");
    // One for each of the three additions that counted, whether or not it beat the record; the
    // first one only equalled it.
    EXPECT_EQ(countOf(L"Applause01"), 3);

    // 179 seconds after the whistle the clock has ended, but the points stay on show until the end
    // is taken.
    fakeNow += 179000;
    board.update();
    board.addPoints(2);
    EXPECT_EQ(board.getPoints(), 5) << "after the end, before it was taken";
    EXPECT_EQ(countOf(L"Applause01"), 3);
    ASSERT_TRUE(board.takeTimeOver());
    EXPECT_EQ(board.getPoints(), 0);
    EXPECT_STREQ(board.pointsString(), L" 0");
    EXPECT_EQ(board.getRecord(), 5) << "the record stays";
    EXPECT_EQ(storedRecord(), 5u);
}

TEST_F(GameTest, AMissingOrMisfitRecordValueReadsAsZero)
{
    {
        Game::Scoreboard board(nullptr, 337, String(L"GameDazeZodaRecord"));
        EXPECT_EQ(board.getRecord(), 0) << "missing";
    }
    // The first four bytes hold 9, so a reader that ignored the size would show 9 instead of 0.
    const uint8_t longer[8] = {9, 0, 0, 0, 1, 0, 0, 0};
    RegSetValueExW(key, L"GameDazeZodaRecord", 0, REG_BINARY, longer, sizeof longer);
    Game::Scoreboard board(nullptr, 337, String(L"GameDazeZodaRecord"));
    EXPECT_EQ(board.getRecord(), 0) << "eight bytes";
}

// ---- Goal wall: strength, shots, holes and reset

TEST_F(GameTest, TheShotSpeedGrowsWithTheHeldTimeFromSevenToSeventeen)
{
    Game::DazeZoda& game = runningGame();
    struct Case
    {
        DWORD hold;
        bool frames;
        float speed;
    };
    // 0.0011 per ms: 500 ms give 0.55, 909 ms or more the full strength.
    const Case cases[] = {{0, false, 7.0f}, {500, false, 7.0f}, {500, true, 12.5f},
                          {900, true, 16.9f}, {920, true, 17.0f}, {3000, true, 17.0f}};
    // The speed is 7 plus 10 times the strength: 0.55 gives 12.5 and 900 ms give 0.99, so 16.9. At
    // 920 ms the product is 1.012, which is held at 1 and gives 17. The 500 ms without frames
    // gather nothing and stay at 7.
    for (const Case& c : cases) {
        ASSERT_EQ(game.state, int(Game::DazeZoda::aiming));
        const vec3d v = shoot(game, c.hold, c.frames);
        EXPECT_EQ(game.state, int(Game::DazeZoda::inFlight));
        EXPECT_NEAR(v.length(), c.speed, 0.02f) << c.hold << " ms, frames " << c.frames;
        // The shot goes along the aim raised by 0.5, and only the direction of that sum matters;
        // the speed comes from the strength alone.
        vec3d expected(game.aim.x, game.aim.y, game.aim.z - 0.5f);
        expected.normalize();
        EXPECT_NEAR(v.x / v.length(), expected.x, 1e-3f);
        EXPECT_NEAR(v.y / v.length(), expected.y, 1e-3f);
        EXPECT_NEAR(v.z / v.length(), expected.z, 1e-3f);
        EXPECT_EQ(game.power, 0.0f);
        // More than 1300 ms after the shot the ball is put back and the game aims again, which the
        // next round asserts first.
        fakeNow += 1301;
        Game::frame();
    }
    EXPECT_EQ(countOf(L"BallShoot01"), 6);
}

TEST_F(GameTest, TheCursorBehindAndLeftOfTheBallAimsUpAndToTheRight)
{
    Game::DazeZoda& game = runningGame();
    const vec3d ball = position(*game.ball);
    // A ray straight along +y, left of the ball and lower than the clamp box's top.
    gameHost.rayOrigin = vec3d(ball.x - 0.5f, -20.0f, 8.5f);
    // The aim points from the cursor through the ball to the far side. The ray passes 0.5 to the
    // left and, at z = 8.5, below the ball's centre, so the aim must go right and up.
    gameHost.rayDirection = vec3d(0.0f, 1.0f, 0.0f);
    Game::frame();
    EXPECT_GT(game.aim.x, 0.0f);
    EXPECT_GT(game.aim.y, 0.0f);
    EXPECT_LT(game.aim.z, 0.0f) << "up is -z";
    // Far outside the clamp box the point is held at its edges.
    gameHost.rayOrigin = vec3d(ball.x - 50.0f, -20.0f, 40.0f);
    Game::frame();
    const vec3d atEdge = game.aim;
    // A second point, much nearer but still outside the box, has to give the same aim; without the
    // clamp, 5 and 50 units to the side would differ.
    gameHost.rayOrigin = vec3d(ball.x - 5.0f, -20.0f, 9.0f);
    Game::frame();
    EXPECT_NEAR(game.aim.x, atEdge.x, 1e-5f);
    EXPECT_NEAR(game.aim.z, atEdge.z, 1e-5f);
}

TEST_F(GameTest, TheShotFliesThroughThePhysicsAndTheBallIsPutBackAfter1300ms)
{
    Game::DazeZoda& game = runningGame();
    const vec3d before = position(*game.ball);
    shoot(game, 1000, true);
    // Seven frames of 1/35 s make 0.2 s, in which a ball at 17 covers about 3.4 units; asking for
    // 2 leaves room for the upward part of the shot. The game's clock stands still meanwhile, so
    // the 1300 ms below are exact.
    run(7);
    EXPECT_GT(position(*game.ball).y, before.y + 2.0f) << "0.2 s at about 17 along +y";
    fakeNow += 1300;
    Game::frame();
    EXPECT_EQ(game.state, int(Game::DazeZoda::inFlight)) << "1300 ms is not yet more";
    struct Case
    {
        float fraction;
        float x;
    };
    const Case cases[] = {{0.0f, 0.5f}, {1.0f, -0.5f}};
    // The first round uses the ball already in flight for 1300 ms, the second shoots again and
    // waits as long. In both, the one extra millisecond below tips the limit, and the fraction is
    // set before the frame that puts the ball back.
    for (const Case& c : cases) {
        if (game.state == int(Game::DazeZoda::aiming)) {
            shoot(game, 100, true);
            fakeNow += 1300;
        }
        fakeFraction = c.fraction;
        fakeNow += 1;
        Game::frame();
        ASSERT_EQ(game.state, int(Game::DazeZoda::aiming));
        const vec3d at = position(*game.ball);
        EXPECT_NEAR(at.x, c.x, 1e-4f);
        EXPECT_NEAR(at.y, -4.0f, 1e-4f);
        // Up is -z, so the ball's centre lies 0.54 of ballRadius() above the floor.
        EXPECT_NEAR(at.z, gameFloor - 0.54f * game.ballRadius(), 1e-4f);
        EXPECT_NEAR(velocity(*game.ball).length(), 0.0f, 1e-4f);
        EXPECT_FALSE(game.ball->physics->getKitBody()->isActive()) << "still until the shot";
    }
}

TEST_F(GameTest, EachHoleScoresItsPointsAndABallThroughBothScoresOnce)
{
    Game::DazeZoda& game = runningGame();
    EXPECT_NEAR(game.holeOne().x, -1.5f, 1e-5f);
    EXPECT_NEAR(game.holeOne().y, 4.2f, 1e-5f);
    EXPECT_NEAR(game.holeOne().z, gameFloor - 0.6f, 1e-5f);
    EXPECT_NEAR(game.holeTwo().z, gameFloor - 2.6f, 1e-5f);

    shoot(game, 100, true);
    // Just outside the reach (0.14 squared) nothing counts.
    moveBall(*game.ball, plus(game.holeOne(), 0.38f, 0.0f, 0.0f));
    Game::frame();
    EXPECT_EQ(game.scoreboard->getPoints(), 0);
    // The squared distance is 0.09 + 0.01 = 0.10, within the reach of 0.14; the 0.38 before gave
    // 0.1444 and missed.
    moveBall(*game.ball, plus(game.holeOne(), 0.3f, 0.1f, 0.0f));
    Game::frame();
    EXPECT_EQ(game.scoreboard->getPoints(), 1);
    EXPECT_NEAR(velocity(*game.ball).length(), 0.0f, 1e-4f) << "stopped in the hole";
    moveBall(*game.ball, game.holeTwo());
    // Two frames in the second hole, so neither entering it nor staying there may add points to a
    // shot that has already scored.
    Game::frame();
    Game::frame();
    EXPECT_EQ(game.scoreboard->getPoints(), 1) << "one shot scores once";

    // Only a new shot can score again, so the ball first has to come back.
    fakeNow += 1301;
    Game::frame();
    shoot(game, 100, true);
    // 0.2 above the centre is 0.04 squared, still within reach. This hole is worth two, which
    // makes three with the first.
    moveBall(*game.ball, plus(game.holeTwo(), 0.0f, 0.0f, -0.2f));
    Game::frame();
    EXPECT_EQ(game.scoreboard->getPoints(), 3);
    EXPECT_EQ(storedRecord(), 3u);
    EXPECT_EQ(countOf(L"Applause01"), 2);
}

TEST_F(GameTest, TheEndOfTheClockStopsAimingShowsTheRecordAndFreesTheBall)
{
    Game::DazeZoda& game = runningGame();
    shoot(game, 100, true);
    moveBall(*game.ball, game.holeTwo());
    Game::frame();
    // The 100 ms of the shot come on top of these 179 seconds since the whistle, so the clock is
    // past its end.
    fakeNow += 179000;
    Game::frame();
    EXPECT_EQ(game.state, int(Game::DazeZoda::idle));
    EXPECT_TRUE(game.ball->physics->getKitBody()->isActive());
    // The game's own frame took the end from the scoreboard, so the points are cleared without the
    // test calling takeTimeOver(). The record of 2 comes from the second hole.
    EXPECT_EQ(game.scoreboard->getPoints(), 0);
    EXPECT_EQ(game.scoreboard->getRecord(), 2);
    EXPECT_TRUE(game.allowsIdle());
    // Points after the end do not count; a left press does not aim.
    game.scoreboard->addPoints(1);
    EXPECT_EQ(game.scoreboard->getPoints(), 0);
    Game::onLeftDown();
    EXPECT_EQ(game.state, int(Game::DazeZoda::idle));
    EXPECT_TRUE(Game::isActive()) << "the game stays until Exit";
}

// ---- The manager

TEST_F(GameTest, ASecondStartKeepsTheFirstGameAndExitEndsItAtTheNextFrame)
{
    Game::start(1);
    Game::GameMethods* first = Game::game;
    ASSERT_NE(first, nullptr);
    Game::start(1);
    EXPECT_EQ(Game::game, first);
    EXPECT_EQ(Decoration::list.size(), size_t(1)) << "one ball";

    // Asking to close only sets a flag. The next frame ends the game and clears the flag, so the
    // game outlives the click that asked for it.
    Game::closeRequested = 1;
    EXPECT_TRUE(Game::isActive()) << "not inside the click";
    Game::frame();
    EXPECT_FALSE(Game::isActive());
    EXPECT_EQ(Game::closeRequested, 0);
    EXPECT_EQ(gameHost.idleResets, 1);
    EXPECT_TRUE(Game::allowsIdle());
    Game::stop();
    EXPECT_EQ(gameHost.idleResets, 1) << "no game, nothing done";
}

TEST_F(GameTest, StartGameStartsTheClockAndAimingKeepsTheLoopActive)
{
    Game::start(1);
    Game::DazeZoda* game = dynamic_cast<Game::DazeZoda*>(Game::game);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->state, int(Game::DazeZoda::idle));
    EXPECT_TRUE(Game::allowsIdle());
    Game::onLeftDown();
    EXPECT_EQ(game->state, int(Game::DazeZoda::idle)) << "no aiming before Start Game";
    Game::onStartClicked();
    EXPECT_EQ(game->scoreboard->getClockState(), int(Game::Scoreboard::clockStarted));
    // Aiming opens at the click, a second before the whistle, although points do not count until
    // then.
    EXPECT_EQ(game->state, int(Game::DazeZoda::aiming));
    EXPECT_FALSE(Game::allowsIdle());
    Game::onLeftDown();
    EXPECT_FALSE(Game::allowsIdle()) << "charging";
    Game::onLeftUp();
    // Waiting to shoot and charging both hold off idling; once the ball is released the game
    // permits it again.
    EXPECT_TRUE(Game::allowsIdle()) << "in flight";
}

TEST_F(GameTest, ResettingTheRecordsDuringAGameShowsZeroAndTheNextPointStoresOne)
{
    storeRecord(7);
    // The basketball game is not running, so its value shows that the reset also reaches records
    // no scoreboard has loaded. The length of 4 leaves out the literal's terminating zero.
    RegSetValueExW(key, L"GameBasketballRecord", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x05\0\0\0"), 4);
    Game::DazeZoda& game = runningGame();
    EXPECT_EQ(game.scoreboard->getRecord(), 7);
    // The running scoreboard must forget its 7 as well; otherwise the single point below would not
    // beat it and nothing would be stored.
    Game::resetRecords(key);
    EXPECT_EQ(game.scoreboard->getRecord(), 0);
    EXPECT_STREQ(game.scoreboard->recordString(), L" 0");
    EXPECT_EQ(storedRecord(), 0u);
    // Filled with ones beforehand, so the zeros checked below must come from the registry.
    uint8_t bytes[8] = {1, 1, 1, 1};
    DWORD size = sizeof bytes;
    ASSERT_EQ(RegQueryValueExW(key, L"GameBasketballRecord", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    game.scoreboard->addPoints(1);
    EXPECT_EQ(storedRecord(), 1u);
}

TEST_F(GameTest, WithoutABallTheGameMakesOneAndRemovesItAtTheEnd)
{
    Game::start(1);
    Game::DazeZoda* game = dynamic_cast<Game::DazeZoda*>(Game::game);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->ball, nullptr);
    // Marks the ball as the game's own: stop() deletes it together with its saved record, while a
    // ball found in the room is kept.
    EXPECT_EQ(game->ballCreated, 1);
    EXPECT_TRUE(game->ball->isBall());
    EXPECT_EQ(game->ball->getVariant(), 1);
    EXPECT_NEAR(game->ball->getScale(), 0.85f, 1e-6f);
    EXPECT_EQ(DecorationRecord::readCount(key), 1) << "saved";
    EXPECT_TRUE(Game::isGameBall(game->ball));
    Game::stop();
    EXPECT_TRUE(Decoration::list.empty());
    EXPECT_EQ(DecorationRecord::readCount(key), 0) << "its record went with it";
}

TEST_F(GameTest, AnExistingSoccerBallIsUsedAndKeptAtTheStandardScale)
{
    // The ball of the other variant comes first in the list, so taking the first ball found would
    // fail. Neither is deleted here; the fixture's teardown does that.
    Ball* other = new Ball(&physics.scene, 2, 2, String());
    Ball* soccer = new Ball(&physics.scene, 2, 1, String());
    soccer->setScale(1.4f);
    Game::start(1);
    Game::DazeZoda* game = dynamic_cast<Game::DazeZoda*>(Game::game);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->ball, soccer);
    EXPECT_EQ(game->ballCreated, 0);
    EXPECT_NEAR(soccer->getScale(), 0.85f, 1e-6f);
    EXPECT_TRUE(Game::isGameBall(soccer));
    EXPECT_FALSE(Game::isGameBall(other));
    Game::stop();
    ASSERT_EQ(Decoration::list.size(), size_t(2));
    // The ball keeps the game's scale; the 1.4 it had before is not restored.
    EXPECT_NEAR(soccer->getScale(), 0.85f, 1e-6f);
    EXPECT_TRUE(soccer->physics->getKitBody()->isActive());
    EXPECT_FALSE(Game::isGameBall(soccer)) << "no game";
}

TEST_F(GameTest, ARightClickOnTheGameBallShowsNoMenuAndOnAnotherBallItDoes)
{
    struct GameBallHost : RecordingDeskHost
    {
        // The fixture's own host compares with a member set by hand; this one asks the game
        // manager itself.
        bool isGameBall(Decoration* object) override { return Game::isGameBall(object); }
    } menus;
    DeskHost::instance = &menus;
    Ball* kept = new Ball(&physics.scene, 2, 1, String());
    Game::start(1);
    Game::onStartClicked();
    ASSERT_TRUE(Game::isGameBall(kept));
    // Same kind and variant as the game's ball, so only its identity can explain the different
    // outcome.
    Ball* another = new Ball(&physics.scene, 2, 1, String());
    // With an active body, the game's ball meets the click in the same condition as the other one.
    kept->physics->setActive(true);
    pick(*kept, 1, plus(position(*kept), 0.0f, -3.0f, 0.0f), position(*kept));
    EXPECT_TRUE(menus.menus.empty());
    pick(*another, 1, plus(position(*another), 0.0f, -3.0f, 0.0f), position(*another));
    EXPECT_EQ(menus.menus.size(), size_t(1));
    // The game ends and the pointer goes back to the fixture's host before the local one leaves
    // scope.
    Game::shutDown();
    DeskHost::instance = &host;
}

TEST_F(GameTest, ObjectsInTheAreaVanishDuringTheGameAndComeBack)
{
    struct Place
    {
        float x, z;
        bool hidden;
    };
    // The area: x in [-3, 3] and z from 5 to the floor.
    const Place places[] = {{0.0f, 7.0f, true}, {2.5f, 6.0f, true}, {-4.5f, 7.0f, false}, {0.0f, 3.0f, false}};
    std::vector<Plant*> plants;
    // The first two lie inside the area, the third is too far to the side at x = -4.5, and the
    // last is too high at z = 3. Each is moved through its body, so physics and object agree on
    // the place.
    for (const Place& p : places) {
        Plant* plant = new Plant(&physics.scene, 2, 3, 2, String());
        matrix3d m = plant->worldMatrix;
        m.m41 = p.x;
        m.m42 = 0.0f;
        m.m43 = p.z;
        plant->physics->setTransform(m);
        plant->physics->forceSync = 1;
        plant->physics->syncFromBody();
        plant->update();
        plants.push_back(plant);
    }
    // An object that was hidden before the game stays hidden after it.
    plants[1]->hidden = 1;
    // An icon-like object in the area.
    Plant* icon = new Plant(&physics.scene, 2, 3, 2, String());
    icon->detach();
    matrix3d m = icon->worldMatrix;
    m.m41 = -1.0f;
    m.m43 = 7.5f;
    icon->physics->setTransform(m);
    icon->physics->forceSync = 1;
    icon->physics->syncFromBody();
    icon->update();
    // The game learns of this object through the host's icon list.
    gameHost.iconList.push_back(icon);

    const bool shadowBefore = plants[0]->hasShadow();
    Game::start(1);
    ASSERT_TRUE(Game::isActive());
    for (size_t i = 0; i < plants.size(); ++i) {
        const bool expected = places[i].hidden;
        EXPECT_EQ(plants[i]->hidden != 0, expected) << "plant " << i;
        // This plant was hidden by setting the flag alone, which left its body untouched, so the
        // checks of body and shadow do not apply.
        if (i == 1)
            continue;
        EXPECT_EQ(plants[i]->physics->getKitBody()->isActive(), !expected) << "plant " << i;
        EXPECT_FALSE(plants[i]->hasShadow() && expected) << "plant " << i;
    }
    EXPECT_TRUE(icon->hidden);
    EXPECT_FALSE(icon->physics->getKitBody()->isActive());
    Game::DazeZoda* game = dynamic_cast<Game::DazeZoda*>(Game::game);
    EXPECT_FALSE(game->ball->hidden) << "the game's ball stays";

    Game::stop();
    EXPECT_FALSE(plants[0]->hidden);
    EXPECT_TRUE(plants[0]->physics->getKitBody()->isActive());
    // Compared with the value from before the start, since the shadow must return to what it was
    // and not simply be switched on.
    EXPECT_EQ(plants[0]->hasShadow(), shadowBefore);
    EXPECT_TRUE(plants[1]->hidden) << "hidden before the game";
    EXPECT_FALSE(icon->hidden);
    EXPECT_TRUE(icon->physics->getKitBody()->isActive());
    // Deleted only after stop(), which still had to show it again and wake its body.
    delete icon;
}

TEST_F(GameTest, TheArrowTurnsFromBlueToRedWithThePower)
{
    struct Case
    {
        float power;
        int red, blue;
    };
    const Case cases[] = {{0.0f, 0, 255}, {0.5f, 127, 127}, {1.0f, 255, 0}, {1.7f, 255, 0}};
    // Red is 255 times the power and blue 255 times the rest, both cut to whole numbers: at 0.5
    // each is 127.5 and becomes 127. A power of 1.7 counts as 1, so neither channel leaves its
    // range.
    for (const Case& c : cases) {
        const Color colour = Game::DazeZoda::arrowColour(c.power);
        EXPECT_EQ(colour.r, c.red) << c.power;
        EXPECT_EQ(colour.g, 0) << c.power;
        EXPECT_EQ(colour.b, c.blue) << c.power;
    }
}

TEST_F(GameTest, TheCameraLooksAtTheWallFromBehindTheBall)
{
    matrix3d m;
    EXPECT_FALSE(Game::getCameraMatrix(m)) << "no game";
    Game::start(1);
    ASSERT_TRUE(Game::getCameraMatrix(m));
    EXPECT_NEAR(m.m41, 0.0f, 1e-6f);
    // The ball waits at y = -4 and the holes are at 4.2, so -8.7 is behind the ball. The height of
    // 2.6 is 5.5 above the game's floor.
    EXPECT_NEAR(m.m42, -8.7f, 1e-6f);
    EXPECT_NEAR(m.m43, 2.6f, 1e-6f);
    // The expected tilt comes from setRotationX() itself, so the test does not depend on how the
    // matrix arranges its signs.
    matrix3d rotation;
    rotation.setRotationX(-69.0f);
    EXPECT_NEAR(m.m22, rotation.m22, 1e-6f);
    EXPECT_NEAR(m.m23, rotation.m23, 1e-6f);
    EXPECT_NEAR(m.m32, rotation.m32, 1e-6f);
}

} // namespace
