// The soccer ball: at most eleven, its record restored only for variant 1 and written in the
// record layout an independent reader expects, a throw against the wall in a headless room,
// the return into the room, and its picks (grab, menu, the game's ball, the inactive body).
#include "deskobjects/Ball.h"

#include "DeskFixture.h"

#include "scene/PhysicsKit.h"

#include <math.h>

#include <memory>
#include <string>

namespace {

// Checks the Ball desk object for its instance limit, its records, its motion in the fixture's
// room and its reaction to picks. The motion tests place a ball through throwable, give its body a
// velocity and step the simulation with run, then read position and velocity back. In this room z
// grows towards the floor at floorZ and x towards the wall at wallX.
class BallTest : public DeskFixture
{
protected:
    // Places the body first and then pulls the entity to it, so that both agree before the first
    // step or pick.
    Ball& throwable(const vec3d& at)
    {
        Ball* ball = new Ball(&physics.scene, 2, 1, String());
        matrix3d m;
        m.m41 = at.x;
        m.m42 = at.y;
        m.m43 = at.z;
        ball->physics->setTransform(m);
        ball->physics->forceSync = 1;
        ball->physics->syncFromBody();
        return *ball;
    }
};

TEST_F(BallTest, TheEleventhBallIsTheLastOneOffered)
{
    // With ten balls an eleventh may still be made; with eleven, canCreate refuses.
    std::vector<Ball*> balls;
    for (int i = 0; i < 10; ++i)
        balls.push_back(new Ball(&physics.scene, 2, 1, String()));
    EXPECT_TRUE(Ball::canCreate()) << "ten balls";
    balls.push_back(new Ball(&physics.scene, 2, 1, String()));
    EXPECT_FALSE(Ball::canCreate()) << "eleven balls";
    EXPECT_EQ(Ball::instances(), 11);
    // Deletion acts on contextObject, so the ball is put there first; the instance count must then
    // fall from 11 to 10.
    Decoration::contextObject = balls[4];
    Decoration::deleteContextObject();
    EXPECT_TRUE(Ball::canCreate()) << "after a delete";
    EXPECT_EQ(Ball::instances(), 10);
}

TEST_F(BallTest, RecordsRestoreOnlyTheSoccerBallAndAreWrittenBackVerbatim)
{
    Decoration::makers[Decoration::kindBall] = Ball::fromRecord;
    // The three records differ in variant, 1, 2 and 0, and only the first may become an object.
    // Its coordinates are exact binary fractions, so the float written back has the same value.
    storeRecord(1, L"Kick \u00e9", Decoration::kindBall, 1, vec3d(0.5f, -1.25f, 3.0f));
    storeRecord(2, L"Other", Decoration::kindBall, 2, vec3d(1.0f, 0.0f, 0.0f));
    storeRecord(3, L"None", Decoration::kindBall, 0, vec3d(2.0f, 0.0f, 0.0f));
    Decoration::loadAll(1.0f, 1.0f);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    Decoration* ball = Decoration::list[0];
    EXPECT_TRUE(ball->isBall());
    EXPECT_STREQ(ball->getName().getText(), L"Kick \u00e9");
    EXPECT_NEAR(ball->worldMatrix.m41, 0.5f, 1e-5f);
    EXPECT_NEAR(ball->worldMatrix.m43, 3.0f, 1e-5f);

    Decoration::saveAll();
    EXPECT_TRUE(storedRecordMatches(1, "ball", "{\"name\": \"Kick \\u00e9\", \"kind\": 4, \"variant\": 1, "
                                               "\"scale\": 1.0, \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "
                                               "0.5, -1.25, 3.0, 1]}"));
    // The refused records are not carried over by the save: one ball was made, so one record is
    // counted.
    EXPECT_EQ(DecorationRecord::readCount(key), 1);
}

TEST_F(BallTest, AThrowAtTheWallBouncesBackAndComesToRestInside)
{
    // One unit above the floor, so the ball falls while it flies towards the wall.
    Ball& ball = throwable(vec3d(0.0f, 0.0f, floorZ - 1.0f));
    ASSERT_NE(ball.physics, nullptr);
    ball.physics->setVelocity(vec3d(8.0f, 0.0f, 0.0f));
    float farthest = -1e9f;
    bool cameBack = false;
    // Stepped one at a time, because the farthest x and the moment of return would be lost in a
    // single long run.
    for (int i = 0; i < 105; ++i) {
        run(1);
        farthest = fmaxf(farthest, position(ball).x);
        // A clear speed away from the wall is asked for, not just a negative sign, so tiny jitter
        // does not pass as a bounce.
        if (velocity(ball).x < -0.5f)
            cameBack = true;
    }
    EXPECT_TRUE(cameBack);
    EXPECT_LT(farthest, wallX);
    // Another 1400 steps give the ball time to settle before its rest position is judged.
    run(35 * 40);
    const vec3d p = position(ball);
    EXPECT_LT(p.x, wallX);
    EXPECT_LT(p.z, floorZ);
    EXPECT_GT(p.z, floorZ - 1.0f) << "lies on the floor";
    EXPECT_LT(velocity(ball).length(), 0.05f);
}

TEST_F(BallTest, ABallOutsideTheRoomComesBackStill)
{
    // Far outside along x and still moving outwards, so only the return into the room can bring it
    // back.
    Ball& ball = throwable(vec3d(30.0f, 0.0f, 0.0f));
    ball.physics->setVelocity(vec3d(5.0f, 1.0f, 0.0f));
    run(1);
    // The body was put back at the taken-in point, still.
    matrix3d m;
    // Read from the body itself, so the check does not depend on the entity having been synced.
    ball.physics->getTransform(m);
    const bbox3d& room = QVEntity::roomBox;
    EXPECT_TRUE(m.m41 >= room.min.x && m.m41 <= room.max.x && m.m42 >= room.min.y && m.m42 <= room.max.y &&
                m.m43 >= room.min.z && m.m43 <= room.max.z)
        << m.m41 << " " << m.m42 << " " << m.m43;
    // The velocity of (5, 1, 0) is dropped altogether, not turned round; otherwise the ball could
    // leave again.
    EXPECT_FLOAT_EQ(velocity(ball).length(), 0.0f);
    run(1);
    EXPECT_TRUE(ball.worldBox.overlaps(QVEntity::roomBox));
}

TEST_F(BallTest, Picks)
{
    Ball& ball = throwable(vec3d(0.0f, 0.0f, 3.0f));
    const vec3d eye(-5.0f, 0.0f, 3.0f);

    pick(ball, 3, eye, position(ball));
    ASSERT_EQ(host.cursors, std::vector<int>{3});

    pick(ball, 0, eye, position(ball));
    EXPECT_EQ(GrabEntity::heldObject(), &ball);
    EXPECT_FALSE(GrabEntity::isFlatMode());
    EXPECT_TRUE(ball.isGrabbed());
    ASSERT_EQ(host.presses.size(), size_t(1));
    // Released before the menu pick, so that the pick meets a ball that is not held.
    ball.releaseGrab();

    pick(ball, 1, eye, position(ball));
    EXPECT_EQ(Decoration::contextObject, &ball);
    ASSERT_EQ(host.menus.size(), size_t(1));
    EXPECT_EQ(host.menus[0], std::vector<std::wstring>{L"Delete:30036"});

    // The game's own ball shows no menu.
    host.gameBall = &ball;
    pick(ball, 1, eye, position(ball));
    // Still the one menu from the pick before; the list is not cleared in between.
    EXPECT_EQ(host.menus.size(), size_t(1));

    // In a game's area (body inactive) every event only shows the arrow.
    host.cursors.clear();
    ball.physics->setActive(false);
    // The grab state starts fresh, so a null held object afterwards shows that none of the three
    // picks took the ball.
    GrabEntity::state = GrabEntity::State();
    for (int code : {0, 1, 3})
        pick(ball, code, eye, position(ball));
    EXPECT_EQ(host.cursors, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(GrabEntity::heldObject(), nullptr);
    EXPECT_EQ(host.menus.size(), size_t(1));
}

} // namespace
