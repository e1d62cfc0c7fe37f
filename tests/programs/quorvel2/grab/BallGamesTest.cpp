// The ball games' rules on bodies of a headless physics scene, in room coordinates (-z up,
// floor at z 8.1): the goal wall's shot, goal line and holes, the basket's catapult and ring.
#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "PhysicsScene.h"
#include "core/Timer.h"
#include "decorations/Grab.h"
#include "functions/BasketballInstance.h"
#include "functions/DazeZodaInstance.h"
#include "functions/FunctionHost.h"

namespace {

typedef DecoManager::Functions::DazeZoda::Instance Goal;
typedef DecoManager::Functions::Basketball::Instance Basket;

// Up is -z, so the floor has a larger z than everything standing on it, and a falling ball has a
// positive z velocity.
const float floorZ = 8.1f;
const float ballSize = 0.22f;
// Integer division: 1000 / 35 gives 28 ms, so 60 frames make 1680 ms.
const uint32_t frameMs = 1000 / 35;

// The time both games see. It moves only when a test adds to it and is not reset between tests, so
// what counts is the difference between two moments, not the value.
uint32_t now = 100000;
uint32_t testClock()
{
    return now;
}

// Stands in for the goal wall's random source, so that every shot flies the same way in each run.
float middleRandom()
{
    return 0.5f;
}

// What the games asked of the program: points and time-over polls.
class GameHost : public FunctionHost
{
public:
    void wake(Window*) override {}
    EntityManager::SubEntity* getMenuMesh(Window*) override { return nullptr; }
    void setMenuMesh(Window*, EntityManager::SubEntity*) override {}
    void clearMenuContext(Window*) override {}
    UserInterface::UIFont::Face* getDesignFont(Window*) override { return nullptr; }
    void requestDelEmptyPiles(Window*) override {}
    void requestFrame(Window*) override {}
    Audio::File* getAlarmSound() override { return nullptr; }
    void requestNotify(Decoration*) override {}
    void forgetNotify(const Decoration*) override {}
    void placeDialogNear(Window*, HWND, const OrientedBox&) override {}
    String webPage(const wchar_t*) override { return String(); }
    // Keeps one entry per call, so a test can tell a single score of 2 from two scores of 1.
    void addGamePoints(int points) override { scores.push_back(points); }
    // Gives the flag without clearing it: once a test sets timeOver, every later poll is answered
    // with true as well.
    bool takeGameTimeOver() override { return timeOver; }
    void showGameStart() override { ++startShown; }

    std::vector<int> scores;
    bool timeOver = false;
    int startShown = 0;
};

// A ball of the scene that the grab can hold and let go.
struct Ball : Grab::Interface {
    // Belongs to the scene, not to the ball; deleting a Ball leaves its body where it is.
    PhysicsScene::Thing* thing;
    int released = 0;

    explicit Ball(PhysicsScene::Thing* t) : thing(t) {}
    // Names the base version, so letting go at destruction does not add to released.
    ~Ball() override { Grab::Interface::releaseGrab(); }
    // Counts the release and passes it on, so the grab's own state changes just as without the
    // counter.
    void releaseGrab() override
    {
        ++released;
        Grab::Interface::releaseGrab();
    }
    EntityManager::Physics* getBody() override { return thing->physics; }
    matrix3d& getGrabMatrix(matrix3d& out) override { return out = thing->entity->worldMatrix; }
    // A cube of half the ball size, 0.11, to each side of the centre. It follows the position and
    // ignores the rotation, which makes no difference for a ball.
    bbox3d& getBounds(bbox3d& out) override
    {
        const vec3d c = thing->position();
        out.min = vec3d(c.x - 0.11f, c.y - 0.11f, c.z - 0.11f);
        out.max = vec3d(c.x + 0.11f, c.y + 0.11f, c.z + 0.11f);
        return out;
    }
};

class BallGames : public ::testing::Test
{
protected:
    PhysicsScene scene;
    GameHost host;
    FunctionHost* savedHost = nullptr;
    uint32_t (*savedGoalClock)() = nullptr;
    uint32_t (*savedBasketClock)() = nullptr;
    float (*savedRandom)() = nullptr;

    // Installs the host, the clocks and the random source before a derived fixture creates its
    // game, and keeps the old values for TearDown.
    void SetUp() override
    {
        savedHost = FunctionHost::instance;
        FunctionHost::instance = &host;
        savedGoalClock = Goal::clock;
        savedBasketClock = Basket::clock;
        savedRandom = Goal::random;
        Goal::clock = Basket::clock = testClock;
        Goal::random = middleRandom;
        Timer::frameFactor = 1.0f;
        // Positive z points down in room coordinates, so this gravity pulls towards the floor.
        scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.81f));
        PhysicsScene::addQuad(vec3d(-6.0f, -6.0f, floorZ), vec3d(6.0f, -6.0f, floorZ), vec3d(6.0f, 6.0f, floorZ),
                              vec3d(-6.0f, 6.0f, floorZ));
    }
    // These are statics that outlive the fixture. Left as they are, they would point the next test
    // at a host that no longer exists.
    void TearDown() override
    {
        FunctionHost::instance = savedHost;
        Goal::clock = savedGoalClock;
        Basket::clock = savedBasketClock;
        Goal::random = savedRandom;
    }
    // The default z is 8.1 - 0.11 - 0.01 = 7.98, which leaves a gap of 0.01 between the ball and
    // the floor, so it does not start inside the floor.
    PhysicsScene::Thing& ball(float x, float y, float z = floorZ - 0.5f * ballSize - 0.01f)
    {
        return scene.add(1, vec3d(ballSize, ballSize, ballSize), vec3d(x, y, z));
    }
    // One frame of the scene and the clock.
    void frame()
    {
        scene.run(1);
        now += frameMs;
    }
};

// ---- The goal wall.

// A goal 3 wide (x -1.5..1.5), 1.6 high (z 6.5..8.1), its front face at y 4.7 facing the
// ball, its goal line at y 4.8.
class GoalWall : public BallGames
{
protected:
    class DecoManager::Functions::DazeZoda definition{nullptr};
    Goal* game = nullptr;

    void SetUp() override
    {
        BallGames::SetUp();
        game = new Goal(definition, nullptr, nullptr);
        OrientedBox box;
        box.center = vec3d(0.0f, 5.0f, 7.3f);
        box.axis1 = vec3d(1.0f, 0.0f, 0.0f);
        box.axis2 = vec3d(0.0f, 0.0f, 1.0f);
        box.axis3 = vec3d(0.0f, 1.0f, 0.0f);
        // The half sizes belong to the axes above: x is 0 ± 1.5, z is 7.3 ± 0.8 and so reaches the
        // floor, y is 5 ± 0.3 with the front face at 4.7.
        box.half1 = 1.5f;
        box.half2 = 0.8f;
        box.half3 = 0.3f;
        game->setGoal(box, 0.0f);
    }
    void TearDown() override
    {
        // The game goes first, while the test's host and clock are still installed.
        delete game;
        BallGames::TearDown();
    }
    // Aims along direction, holds the button for held ms and shoots the ball's body; then
    // follows the flight for frames frames. The number of goal-line crossings.
    int shootAndFly(PhysicsScene::Thing& shot, const vec3d& direction, uint32_t held, int frames,
                    bool bounceBack = false)
    {
        scene.run(10);
        // The order matters: the power comes from the clock time between onMouseDown() and
        // charge(), so now has to advance between the two, and shoot() uses the aim and the power
        // set before it.
        game->start();
        game->setAim(direction.normalized());
        game->onMouseDown();
        now += held;
        game->charge();
        game->shoot(shot.physics);
        int crossings = 0;
        bool behind = false;
        // Ends early when the game leaves the flight state, so frames is an upper limit.
        for (int i = 0; i < frames && game->getState() == Goal::inFlight; ++i) {
            frame();
            const vec3d at = shot.position();
            // Compares the side of the line with that of the frame before. It looks at y alone, so
            // a ball passing beside the goal counts as crossing too.
            if ((at.y > 4.8f) != behind) {
                behind = at.y > 4.8f;
                ++crossings;
            }
            // Runs after the scene has moved the ball, so the game judges the same position as the
            // count above.
            game->flightStep(at, shot.physics);
            // The wall throws the scored ball back through the line, inside the goal.
            if (bounceBack && !host.scores.empty() && behind) {
                // Sends the ball back towards the shooter once. Without clearing the flag it would
                // be pushed again in every frame it spends behind the line.
                shot.physics->setVelocity(vec3d(0.0f, -10.0f, 0.0f));
                bounceBack = false;
            }
        }
        return crossings;
    }
};

TEST_F(GoalWall, ABallThatBouncesBackThroughTheLineScoresOnce)
{
    PhysicsScene::Thing& shot = ball(-0.5f, 2.0f);
    const int crossings = shootAndFly(shot, vec3d(0.0f, 1.0f, 0.0f), 1000, 40, true);
    // One crossing in and one out. Fewer would mean the ball never came back, and the single score
    // below would prove nothing.
    EXPECT_GE(crossings, 2) << "the ball crossed the line and came back";
    EXPECT_EQ(std::vector<int>{2}, host.scores);
}

TEST_F(GoalWall, TheLeftHoleScoresTwoAndTheRightOne)
{
    const struct
    {
        float x;
        int points;
    } cases[] = {{-0.8f, 2}, {0.8f, 1}};
    for (const auto& c : cases) {
        // The host is shared by both cases, so the first case's points must not be left for the
        // second.
        host.scores.clear();
        PhysicsScene::Thing& shot = ball(c.x, 2.0f);
        shootAndFly(shot, vec3d(0.0f, 1.0f, 0.0f), 1000, 40);
        EXPECT_EQ(std::vector<int>{c.points}, host.scores) << "x " << c.x;
        // The scene keeps both balls, so the first one is switched off before the second is shot.
        shot.physics->setActive(false);
    }
}

TEST_F(GoalWall, AShotThroughTheSideWallsScoresNothing)
{
    // Beside the goal's box: it crosses the line's plane outside the side faces.
    PhysicsScene::Thing& shot = ball(2.2f, 2.0f);
    const int crossings = shootAndFly(shot, vec3d(0.0f, 1.0f, 0.0f), 1000, 40);
    // Makes sure the ball did reach the line's plane; a shot that fell short would leave the
    // scores empty as well.
    EXPECT_GE(crossings, 1);
    EXPECT_TRUE(host.scores.empty());
}

TEST_F(GoalWall, PowerStopsGrowingAfterAboutPointNineSeconds)
{
    const uint32_t held[] = {450, 910, 2000, 5000};
    float speeds[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The balls start at x -3, -1.5, 0 and 1.5, well apart, because all four stay in the
        // scene.
        PhysicsScene::Thing& shot = ball(-3.0f + 1.5f * float(i), -4.0f);
        scene.run(10);
        game->start();
        game->setAim(vec3d(0.0f, 1.0f, 0.0f));
        game->onMouseDown();
        now += held[i];
        game->charge();
        game->shoot(shot.physics);
        // Taken directly after the shot with no scene step between, so neither gravity nor the
        // floor has changed the speed yet.
        speeds[i] = shot.physics->getVelocity().length();
    }
    // Speed = (10 p + 7) 0.8 for the unit mass.
    EXPECT_NEAR((10.0f * 0.495f + 7.0f) * 0.8f, speeds[0], 0.05f);
    // The power p grows by 1.1 per second: 450 ms give 0.495, and 910 ms would give 1.001, which
    // is held at 1. The full speed is therefore (10 + 7) 0.8 = 13.6.
    EXPECT_NEAR(13.6f, speeds[1], 0.05f);
    EXPECT_NEAR(speeds[1], speeds[2], 0.01f);
    EXPECT_NEAR(speeds[1], speeds[3], 0.01f);
}

TEST_F(GoalWall, TheAimPointStaysInsideItsBox)
{
    const vec3d at(0.3f, -4.0f, 8.0f);
    // The base point lies 0.6 above the ball: z 8.0 - 0.6 = 7.4. The aim point may be up to 0.9 to
    // either side of it, 0.42 above it and 1.4 below it, which gives x -0.6 to 1.2 and z 6.98 to
    // 8.8.
    const vec3d base(0.3f, -4.0f, 7.4f);
    const struct
    {
        vec3d hit;
        vec3d clamped;
    } cases[] = {
        {vec3d(-50.0f, -4.3f, 0.0f), vec3d(-0.6f, -4.3f, 6.98f)},
        {vec3d(50.0f, -4.3f, 50.0f), vec3d(1.2f, -4.3f, 8.8f)},
        {vec3d(0.5f, -4.3f, 7.5f), vec3d(0.5f, -4.3f, 7.5f)},
    };
    for (const auto& c : cases) {
        const vec3d d = Goal::aimDirection(at, c.hit);
        // The shot goes from the aim point through the base, away from where the player points.
        // The third case gives (-0.2, 0.3, -0.1) before normalising: pulled back to y -4.3, the
        // ball flies towards larger y.
        const vec3d expected =
            vec3d(base.x - c.clamped.x, base.y - c.clamped.y, base.z - c.clamped.z).normalized();
        EXPECT_NEAR(expected.x, d.x, 1e-4f);
        EXPECT_NEAR(expected.y, d.y, 1e-4f);
        EXPECT_NEAR(expected.z, d.z, 1e-4f);
    }
}

TEST_F(GoalWall, TheTimeOverShowsTheStartButtonAndEndsTheShot)
{
    game->start();
    host.timeOver = true;
    game->checkTimeOver();
    EXPECT_EQ(1, host.startShown);
    EXPECT_EQ(Goal::idle, game->getState());
}

// ---- The basket.

// The throw line at y -0.6; the spot 2.9 wide around x 0; the ring at (0, 4.2, 2.62).
class BasketGame : public BallGames
{
protected:
    class DecoManager::Functions::Basketball definition{nullptr};
    Basket* game = nullptr;
    Grab controller;
    Grab* savedGrab = nullptr;
    // Pointers rather than balls, so a reference returned by add() stays valid when the vector
    // grows.
    std::vector<Ball*> balls;

    void SetUp() override
    {
        BallGames::SetUp();
        savedGrab = grab;
        // Replaces the program's grab before the game and the balls exist, so whatever they hold
        // or release goes through this one.
        grab = &controller;
        game = new Basket(definition, nullptr, nullptr);
        // The ring is 0.8 nearer to the thrower and 0.62 lower than this point: y 5 - 0.8 = 4.2, z
        // 2 + 0.62 = 2.62.
        game->setBasket(vec3d(0.0f, 5.0f, 2.0f));
    }
    void TearDown() override
    {
        // The balls let go of the grab in their destructor, so they are deleted while the test's
        // grab is still installed.
        for (Ball* b : balls)
            delete b;
        delete game;
        grab = savedGrab;
        BallGames::TearDown();
    }
    Ball& add(float x, float y, float z = floorZ - 0.5f * ballSize - 0.01f)
    {
        balls.push_back(new Ball(&ball(x, y, z)));
        return *balls.back();
    }
    // The ball's step at position with its info.
    int step(Ball& b, Basket::BallInfo& info, const vec3d& at, bool held)
    {
        // Position and held state come from the test, not from the body, so a ball can be put
        // across the line or into the ring without simulating the way there.
        const Basket::Ball one = {&b, held, at};
        return game->stepBall(info, one, &b);
    }
};

TEST_F(BasketGame, ACarriedBallOverTheSpotIsCatapultedOnce)
{
    Ball& b = add(0.3f, -1.0f);
    scene.run(5);
    Basket::BallInfo info = {0};
    EXPECT_EQ(0, step(b, info, vec3d(0.3f, -1.0f, 7.9f), true));
    EXPECT_EQ(1, info.armed) << "armed in front of the line";
    // No scene step runs between this and the catapult, so the whole change in z velocity is the
    // impulse; minus is upwards.
    const float before = b.getBody()->getVelocity().z;
    EXPECT_EQ(Basket::catapulted, step(b, info, vec3d(0.3f, -0.5f, 7.9f), true));
    EXPECT_EQ(1, b.released);
    EXPECT_NEAR(before - 13.5f, b.getBody()->getVelocity().z, 0.01f) << "the impulse over the unit mass";
    EXPECT_EQ(0, info.armed);
    // The ball is held and over the spot again, but it was disarmed by the first throw and has not
    // been in front of the line since.
    EXPECT_EQ(0, step(b, info, vec3d(0.3f, -0.4f, 7.9f), true)) << "disarmed until back in front";
}

TEST_F(BasketGame, OffTheSpotOrThrownOverTheLineIsNotCatapulted)
{
    const struct
    {
        float x;
        bool held;
        const char* what;
    } cases[] = {{2.0f, true, "carried beside the spot"}, {0.3f, false, "thrown over the spot"}};
    // The spot reaches from x -1.45 to 1.45, so 2.0 is beside it. Both cases cross the line
    // between their two steps, and that crossing disarms the ball even though no catapult follows.
    for (const auto& c : cases) {
        Ball& b = add(c.x, -1.0f);
        scene.run(5);
        Basket::BallInfo info = {0};
        step(b, info, vec3d(c.x, -1.0f, 7.9f), c.held);
        const vec3d before = b.getBody()->getVelocity();
        EXPECT_EQ(0, step(b, info, vec3d(c.x, -0.5f, 7.9f), c.held)) << c.what;
        EXPECT_EQ(0, info.armed) << c.what;
        EXPECT_EQ(0, b.released) << c.what;
        EXPECT_NEAR(before.z, b.getBody()->getVelocity().z, 0.01f) << c.what;
        // Carried on over the spot, still no catapult until it comes back in front.
        EXPECT_EQ(0, step(b, info, vec3d(0.3f, -0.3f, 7.9f), true)) << c.what;
        EXPECT_EQ(0, b.released) << c.what;
    }
}

TEST_F(BasketGame, ABallRestingInTheRingScoresOnceUntilTheMarkEnds)
{
    Ball& b = add(0.0f, 4.2f, 2.62f);
    Basket::BallInfo info = {0};
    const vec3d inRing(0.05f, 4.2f, 2.7f);
    EXPECT_EQ(Basket::scored, step(b, info, inRing, false));
    for (int i = 0; i < 60; ++i) {
        now += frameMs;
        // The mark ends through this call, which compares it with the clock, so it has to run each
        // frame along with the ball's step.
        game->stepMark();
        step(b, info, inRing, false);
    }
    // 60 frames of 28 ms are 1680 ms, still within the 2 s mark. The 400 ms added below bring it
    // to 2080 ms.
    EXPECT_EQ(std::vector<int>{1}, host.scores) << "1.7 s in the ring";
    now += 400;
    game->stepMark();
    EXPECT_EQ(Basket::scored, step(b, info, inRing, false)) << "after 2 s it scores again";
    EXPECT_EQ((std::vector<int>{1, 1}), host.scores);
}

TEST_F(BasketGame, AnotherBallsScoreLetsTheFirstScoreAgain)
{
    Ball& first = add(0.0f, 4.2f, 2.62f);
    Ball& second = add(1.0f, 4.2f, 2.62f);
    Basket::BallInfo a = {0}, b = {0};
    const vec3d inRing(0.0f, 4.2f, 2.62f);
    EXPECT_EQ(Basket::scored, step(first, a, inRing, false));
    EXPECT_EQ(0, step(first, a, inRing, false));
    EXPECT_EQ(Basket::scored, step(second, b, inRing, false));
    // The clock has not moved, so the first ball scores again not through time but because the
    // mark now belongs to the second one: a single ball is marked at a time.
    EXPECT_EQ(Basket::scored, step(first, a, inRing, false));
    EXPECT_EQ(3u, host.scores.size());
    // Outside the radius (squared distance 0.12) nothing scores.
    Basket::BallInfo c = {0};
    Ball& third = add(-1.0f, 4.2f, 2.62f);
    // 0.35 squared is 0.1225, just over the limit of 0.12. A fresh ball and info are used, so an
    // earlier score cannot be the reason for the 0.
    EXPECT_EQ(0, step(third, c, vec3d(0.0f, 4.2f, 2.62f + 0.35f), false));
}

TEST_F(BasketGame, AScoreLeavesTheBallOnlyItsDrop)
{
    Ball& b = add(0.0f, 4.0f, 2.4f);
    b.getBody()->setVelocity(vec3d(1.5f, 2.0f, 3.0f));
    Basket::BallInfo info = {0};
    EXPECT_EQ(Basket::scored, step(b, info, vec3d(0.0f, 4.2f, 2.62f), false));
    const vec3d v = b.getBody()->getVelocity();
    EXPECT_NEAR(0.0f, v.x, 1e-4f);
    EXPECT_NEAR(0.0f, v.y, 1e-4f);
    // The sideways velocity is removed and the downward 3 is kept, so the ball falls straight
    // through the ring.
    EXPECT_NEAR(3.0f, v.z, 1e-3f);
}

} // namespace
