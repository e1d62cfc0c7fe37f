/*
 * Drops, pushes, throws and spins rigid bodies in small simulated scenes, then checks where they
 * end up, when they fall asleep and what wakes them. Most tests build a PhysicsScene, add things
 * to it, step it with run and compare two views of the same object: the kit body, which holds
 * velocity and sleep state, and the component with its entity, whose atRest flag and world matrix
 * follow the body. Some tests call syncFromBody or the impulse methods directly, so that no
 * stepping blurs the numbers. The contact and terrain tests share a recorder and a query counter
 * at file level, which have to be reset before the part being measured.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"
#include "scene/TriangleCollision.h"

namespace {

// Frames until the component's rest test holds for 10 frames in a row; -1 when it never does.
int framesToRest(PhysicsScene& s, const PhysicsScene::Thing& t, int limit)
{
    // One frame that fails the rest test sets the count back to zero, so a body that only pauses,
    // say at the top of a bounce, does not pass. The result is the zero-based index of the tenth
    // still frame, so the smallest possible answer is 9.
    int still = 0;
    for (int i = 0; i < limit; ++i) {
        s.run(1);
        still = t.physics->atRest ? still + 1 : 0;
        if (still == 10)
            return i;
    }
    return -1;
}

TEST(RigidBody, BoxDroppedOnFloorComesToRestAtItsHalfHeight)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 3.0f, 0.0f));
    int frames = framesToRest(s, box, 35 * 10);
    ASSERT_GE(frames, 0) << "never passed the rest test";
    EXPECT_NEAR(box.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(box.position().x, 0.0f, 0.05f);
    // Resting: the entity keeps its matrix.
    matrix3d before = box.entity->worldMatrix;
    // The matrices are compared byte by byte, so even a drift in the last bit of one float during
    // these five frames fails the test.
    s.run(5);
    EXPECT_EQ(memcmp(&before, &box.entity->worldMatrix, sizeof before), 0);
}

TEST(RigidBody, OneCentredBoxIsAPlainBoxThatKeepsItsMaterial)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    // The second argument is the friction: 0 for material 3 and 1 for material 4. The two boxes
    // are otherwise alike and start ten units apart in x, so a difference in travel comes from the
    // material.
    s.manager.setMaterial(3, 0.0f, 0.0f);
    s.manager.setMaterial(4, 1.0f, 0.0f);
    PhysicsScene::Thing& slippery = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(-5.0f, 0.1f, 0.0f));
    PhysicsScene::Thing& rough = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(5.0f, 0.1f, 0.0f));
    slippery.shape->setMaterial(3);
    slippery.shape->applyGeometries();
    rough.shape->setMaterial(4);
    rough.shape->applyGeometries();
    ASSERT_TRUE(slippery.physics->getKitBody()->hasPlainShape());
    ASSERT_TRUE(rough.physics->getKitBody()->hasPlainShape());
    s.run(10);
    // Pushed alike: only the box of material 3 (no friction) slides on.
    slippery.physics->setVelocity(vec3d(3.0f, 0.0f, 0.0f));
    rough.physics->setVelocity(vec3d(3.0f, 0.0f, 0.0f));
    s.run(35);
    // The slippery box has to cover more than 4 units from x = -5, while the rough one, started at
    // the same speed, has to stop within 1 unit of x = 5. The height check shows that the slide
    // stays flat on the floor.
    EXPECT_GT(slippery.position().x, -5.0f + 4.0f);
    EXPECT_LT(rough.position().x, 5.0f + 1.0f);
    EXPECT_NEAR(slippery.position().y, 0.1f, 0.03f);
}

TEST(RigidBody, BoxesThatDoNotSitOnTheOriginStayACompound)
{
    // A shape counts as plain only with a single box that is neither moved nor turned. In the last
    // case the first box is still centred, so it is the presence of the second one that makes the
    // compound.
    const struct
    {
        const char* name;
        vec3d position;
        vec3d rotation;
        bool secondBox;
        bool plain;
    } cases[] = {
        {"centred", vec3d(), vec3d(), false, true},
        {"moved", vec3d(0.0f, 0.3f, 0.0f), vec3d(), false, false},
        {"turned", vec3d(), vec3d(0.0f, 45.0f, 0.0f), false, false},
        {"two boxes", vec3d(), vec3d(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        PhysicsScene::Thing& t = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 2.0f, 0.0f));
        // The scene's add has already given the shape one box, found at the head of the list. The
        // test rewrites that box instead of adding another, which would turn the single-box cases
        // into two-box ones.
        EntityManager::CollisionBody::Geometry* g = t.shape->geometries.getHead()->element;
        g->setBox(c.position, c.rotation, vec3d(1.0f, 0.2f, 1.0f));
        g->apply();
        if (c.secondBox)
            t.shape->addGeometry(nullptr, nullptr)->element->setBox(vec3d(0.0f, 0.3f, 0.0f), vec3d(),
                                                                     vec3d(0.5f, 0.2f, 0.5f));
        t.shape->applyGeometries();
        EXPECT_EQ(c.plain, t.physics->getKitBody()->hasPlainShape());
    }
}

TEST(RigidBody, SphereRollsDownASlope)
{
    PhysicsScene s;
    // A slope falling towards +x: 1 down per 2 along.
    PhysicsScene::addQuad(vec3d(-20, 10, -20), vec3d(-20, 10, 20), vec3d(20, -10, 20), vec3d(20, -10, -20));
    // The slope follows y = -x / 2, so its surface is at y = 5 where x = -10. The ball has radius
    // 0.5 and starts 0.56 from the surface, measured at right angles to it; dividing by 0.894, the
    // cosine of the slope angle, turns that distance into a vertical offset. The ball thus starts
    // just clear of the slope.
    PhysicsScene::Thing& ball = s.add(1, vec3d(1.0f, 1.0f, 1.0f), vec3d(-10.0f, 5.0f + 0.56f / 0.894f, 0.0f));
    s.run(20);
    vec3d p = ball.position();
    EXPECT_GT(p.x, -9.0f);
    EXPECT_LT(p.y, 5.0f);
    // Rolling, not sliding: it turns about z (clockwise seen from +z) at about v / r.
    vec3d v = ball.physics->getKitBody()->getVelocity();
    vec3d w = ball.physics->getKitBody()->getAngularVelocity();
    float speed = sqrtf(v.x * v.x + v.y * v.y);
    EXPECT_LT(w.z, 0.0f);
    // A ball that rolls without slipping has a rim speed, turn rate times the radius of 0.5, equal
    // to the speed of its centre. The tolerance of a quarter leaves room for some slip; a ball
    // that only slid would have a rim speed near zero.
    EXPECT_NEAR(-w.z * 0.5f, speed, 0.25f * speed);
}

TEST(RigidBody, CylinderStandsUpright)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    // The y size is the full height of 2, so the centre starts 0.2 above its resting height of 1.
    PhysicsScene::Thing& can = s.add(2, vec3d(1.0f, 2.0f, 0.0f), vec3d(0.0f, 1.2f, 0.0f));
    ASSERT_GE(framesToRest(s, can, 35 * 10), 0);
    EXPECT_NEAR(can.position().y, 1.0f, 0.05f);
    // Its axis (the second row) still points up.
    EXPECT_GT(can.entity->worldMatrix.m22, 0.999f);
}

TEST(RigidBody, BodyThrownAtATriangleWallBouncesBackAndStaysInside)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    // A wall at x = 5 facing -x.
    PhysicsScene::addQuad(vec3d(5, 0, -20), vec3d(5, 10, -20), vec3d(5, 10, 20), vec3d(5, 0, 20));
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 0.5f, 0.0f));
    box.physics->setVelocity(vec3d(12.0f, 0.0f, 0.0f));
    const PhysicsScene::Throw thrown = s.runThrow(box, 70);
    EXPECT_TRUE(thrown.cameBack);
    EXPECT_LT(thrown.maxX, 5.0f);
    // The box reaches 0.5 from its centre, so it touches the wall face at x = 5 when its centre is
    // near 4.5. A final x below 4.6 means it did not end up stuck in the wall.
    EXPECT_LT(box.position().x, 4.6f);
}

TEST(RigidBody, SameSceneSteppedTwiceGivesTheSamePoses)
{
    // Each call builds its own scene, so nothing carries over from the first run to the second.
    // The index modulo 3 cycles through the three kinds of body, and the small sideways offsets
    // make the falling column topple into many contacts, where a difference in processing order
    // would show up in the poses.
    auto simulate = [](std::vector<matrix3d>& out) {
        PhysicsScene s;
        PhysicsScene::addFloor(0.0f, 50.0f);
        for (int i = 0; i < 6; ++i)
            s.add(i % 3, vec3d(1.0f, 0.8f, 0.6f), vec3d(0.3f * i, 1.0f + 1.1f * i, 0.2f * i));
        s.things[2].physics->applyTwist(vec3d(1, 1, 1));
        s.run(120);
        for (PhysicsScene::Thing& t : s.things)
            out.push_back(t.entity->worldMatrix);
    };
    std::vector<matrix3d> first, second;
    simulate(first);
    simulate(second);
    // This has to be an assertion that stops the test, because the loop below uses the first size
    // to index both vectors.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(memcmp(&first[i], &second[i], sizeof(matrix3d)), 0) << i;
}

// The starting values differ from what the tests expect: a kind of -1, a partner that is not null
// and no owner. A check for a null partner can therefore pass only after the callback has really
// stored one. The made-up partner pointer is compared, never dereferenced.
struct Reported {
    int calls = 0;
    int32_t partnerKind = -1;
    EntityManager::Entity* partner = reinterpret_cast<EntityManager::Entity*>(1);
    EntityManager::Entity* owner = nullptr;
};
Reported reported;

// Later contacts overwrite earlier ones, so the fields describe the last contact reported, while
// the count covers all of them since the reset. The results go to a file-level object because the
// callback receives only the owner and the contact.
void recordContact(EntityManager::Entity* owner, const EntityManager::Physics::Contact& contact)
{
    ++reported.calls;
    reported.partnerKind = contact.partnerKind;
    reported.partner = contact.partner;
    reported.owner = owner;
}

TEST(RigidBody, TerrainContactTellsOnlyTheBodyWithPartnerKindZero)
{
    reported = Reported();
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 0.8f, 0.0f));
    box.physics->collisionCallback = recordContact;
    s.run(10);
    EXPECT_GT(reported.calls, 0);
    EXPECT_EQ(reported.partnerKind, 0);
    EXPECT_EQ(reported.partner, nullptr);
    EXPECT_EQ(reported.owner, box.entity);
}

TEST(RigidBody, TwoBodiesNameEachOtherAsPartners)
{
    reported = Reported();
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    PhysicsScene::Thing& low = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 0.5f, 0.0f));
    // The upper box starts with a gap of 1 above the lower one and falls onto it. Only the upper
    // box has the callback, so floor contacts of the lower one cannot overwrite the recorded
    // partner.
    PhysicsScene::Thing& high = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 2.0f, 0.0f));
    high.physics->collisionCallback = recordContact;
    s.run(20);
    EXPECT_EQ(reported.partnerKind, 1);
    EXPECT_EQ(reported.partner, low.entity);
}

// Terrain queries made since the counter was reset; the scene's own source does the work.
int terrainQueries = 0;
// Has to be set before countingTerrain is installed, since that function calls it without a null
// check.
TriangleCollision::Source sceneTerrain = nullptr;

void countingTerrain(EntityManager* scene)
{
    ++terrainQueries;
    sceneTerrain(scene);
}

TEST(RigidBody, BodiesAsleepOnTheTerrainAreNotTestedOrReportedUntilWoken)
{
    reported = Reported();
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    // The current source is saved before it is replaced. In the opposite order the counting
    // function would store itself and call itself without end.
    sceneTerrain = TriangleCollision::terrainSource;
    TriangleCollision::terrainSource = countingTerrain;
    PhysicsScene::Thing& low = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 0.2f, 0.0f));
    PhysicsScene::Thing& high = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 0.5f, 0.0f));
    low.physics->collisionCallback = recordContact;
    high.physics->collisionCallback = recordContact;
    s.run(35 * 6);
    ASSERT_TRUE(low.physics->getKitBody()->isSleeping());
    ASSERT_TRUE(high.physics->getKitBody()->isSleeping());

    // The counters are cleared only once both bodies sleep, because the queries and contacts made
    // while the pile settled would otherwise be counted.
    terrainQueries = 0;
    reported.calls = 0;
    s.run(35);
    EXPECT_EQ(terrainQueries, 0);
    EXPECT_EQ(reported.calls, 0);
    EXPECT_EQ(low.physics->atRest, 1);

    // A box dropped onto the pile wakes it: contacts are found and reported again.
    s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 1.5f, 0.0f));
    s.run(35);
    EXPECT_GT(terrainQueries, 0);
    EXPECT_GT(reported.calls, 0);
    // The boxes are 0.2 high, so the lower centre rests at 0.1 and the upper one at 0.3. The
    // landing box must not push the pile out of place.
    EXPECT_NEAR(high.position().y, 0.3f, 0.05f);
    TriangleCollision::terrainSource = sceneTerrain;
}

TEST(RigidBody, SyncScalesRotationRowsButNotThePosition)
{
    PhysicsScene s;
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(1.0f, 2.0f, 3.0f));
    box.physics->scale.set(1.0f, 2.0f, 1.0f);
    box.physics->forceSync = 1;
    s.manager.paused = 0;
    box.physics->syncFromBody();
    const matrix3d& m = box.entity->worldMatrix;
    EXPECT_FLOAT_EQ(m.m22, 2.0f);
    EXPECT_FLOAT_EQ(m.m11, 1.0f);
    // The height of 2 has to come through as it is; had the y scale of 2 reached the position row
    // as well, it would read 4.
    EXPECT_FLOAT_EQ(m.m42, 2.0f);
    EXPECT_EQ(box.physics->atRest, 0);
    // The forced sync is a one-time request: the sync that honours it also clears it.
    EXPECT_EQ(box.physics->forceSync, 0);
}

TEST(RigidBody, SmallDriftBelowTheRestTestDoesNotMoveTheEntity)
{
    PhysicsScene s;
    s.manager.setGravity(vec3d(0, 0, 0));
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 5.0f, 0.0f));
    box.physics->forceSync = 1;
    box.physics->syncFromBody();
    matrix3d placed = box.entity->worldMatrix;
    // 0.001 per sync, slower than 0.08: the entity stays until the drift reaches 0.005, then
    // the drift counts again from there.
    for (int i = 1; i <= 6; ++i) {
        box.physics->getKitBody()->setPos(vec3d(0.001f * i, 5.0f, 0.0f));
        box.physics->getKitBody()->setVelocity(vec3d(0.01f, 0, 0));
        box.physics->syncFromBody();
        // Positions are set from the start, not added up: steps 1 to 4 leave the entity at 0, step
        // 5 reaches 0.005 and moves it, and step 6 is only 0.001 past the new place, so the entity
        // is at rest again.
        EXPECT_EQ(box.physics->atRest, i == 5 ? 0 : 1) << i;
        EXPECT_NEAR(box.entity->worldMatrix.m41, i < 5 ? placed.m41 : 0.005f, 1e-6f) << i;
    }
}

// The room's walls: a pooled animated body of box slabs; here a floor slab whose top is at y 0
// and a wall slab whose face is at x 3.
struct AnimatedRoom {
    // The shape is a member because the animated body is created from its address and must be able
    // to use it as long as the room exists. Tests declare the room after the scene, so it is
    // destroyed first, while the manager that takes the body back is still there.
    EntityManager::CollisionBody shape;
    EntityManager::CollisionBody::Geometry* floor;
    EntityManager::PhysicsManager::AnimatedBody record;

    explicit AnimatedRoom(PhysicsScene& s)
    {
        floor = shape.addGeometry(nullptr, nullptr)->element;
        floor->setBox(vec3d(0, -0.5f, 0), vec3d(), vec3d(40, 1, 40));
        shape.addGeometry(nullptr, nullptr)->element->setBox(vec3d(3.5f, 5, 0), vec3d(), vec3d(1, 10, 40));
        record = s.manager.createAnimatedBody(&shape);
        record.body->setActive(true);
    }
    ~AnimatedRoom()
    {
        // The shape is detached from the body before the record goes back to the manager, and only
        // then is the shape itself destroyed.
        shape.detach();
        record.manager->releaseAnimatedBody(record);
    }
};

TEST(RigidBody, BodiesOnTheAnimatedWallsFallAsleep)
{
    PhysicsScene s;
    AnimatedRoom room(s);
    // Lying apart, stacked, and one thrown at the wall.
    s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(-2.0f, 0.5f, 0.0f));
    s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 0.5f, 0.0f));
    s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.1f, 1.0f, 0.1f));
    // At z = 3 the thrown box passes clear of the other three, which lie around z = 0, so it meets
    // only the floor and the wall.
    PhysicsScene::Thing& thrown = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 0.5f, 3.0f));
    thrown.physics->setVelocity(vec3d(8.0f, 0.0f, 0.0f));
    s.run(35 * 10);
    for (size_t i = 0; i < s.things.size(); ++i)
        EXPECT_TRUE(s.things[i].physics->getKitBody()->isSleeping()) << i;
}

TEST(RigidBody, MovedOrReshapedAnimatedWallsWakeTheBodiesOnThem)
{
    for (bool reshape : {true, false}) {
        SCOPED_TRACE(reshape ? "reshaped" : "moved");
        PhysicsScene s;
        AnimatedRoom room(s);
        PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 0.2f, 1.0f), vec3d(0.0f, 0.3f, 0.0f));
        s.run(35 * 6);
        ASSERT_TRUE(box.physics->getKitBody()->isSleeping());
        // The room's own body has to be asleep too, so that the waking below comes from the change
        // of shape or position and not from a body that was still active.
        ASSERT_TRUE(room.record.body->isSleeping());
        // The floor drops by one, away from the box: the box follows it down.
        if (reshape) {
            room.floor->setBox(vec3d(0, -1.5f, 0), vec3d(), vec3d(40, 1, 40));
            room.shape.applyGeometries();
        } else {
            room.record.body->setPos(vec3d(0.0f, -1.0f, 0.0f));
        }
        s.run(35 * 3);
        // Both variants put the floor's top at y = -1, and half the box height of 0.2 on top of
        // that gives -0.9. A box that slept on would still hang near 0.1.
        EXPECT_NEAR(box.position().y, -0.9f, 0.05f);
    }
}

TEST(RigidBody, AShrunkAnimatedBodyWakesOnlyTheBodiesItsNewShapeReaches)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    EntityManager::CollisionBody shape;
    EntityManager::CollisionBody::Geometry* slab = shape.addGeometry(nullptr, nullptr)->element;
    slab->setBox(vec3d(0, 3, -10), vec3d(), vec3d(6, 6, 6));
    EntityManager::PhysicsManager::AnimatedBody record = s.manager.createAnimatedBody(&shape);
    record.body->setActive(true);
    // The slab shrinks to a post at its far end; the box then lies where the slab was.
    slab->setBox(vec3d(0, 0.5f, -12.5f), vec3d(), vec3d(1, 1, 1));
    shape.applyGeometries();
    // The old slab covered z from -13 to -7, which includes this box at z = -8; the post covers
    // only -13 to -12. If the old extent were still in use, moving the post would wake the box.
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 0.5f, -8.0f));
    s.run(35 * 6);
    ASSERT_TRUE(box.physics->getKitBody()->isSleeping());
    // Moving the post wakes what touches it: the box, 4 away, sleeps on.
    record.body->setPos(vec3d(0.0f, 0.0f, -0.1f));
    EXPECT_TRUE(box.physics->getKitBody()->isSleeping());
    shape.detach();
    record.manager->releaseAnimatedBody(record);
}

} // namespace

TEST(RigidBody, StandingForceKeepsTheBodyAwakeUntilItIsTakenAway)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 50.0f);
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 0.6f, 0.0f));
    PhysicsKit::Body* body = box.physics->getKitBody();
    ASSERT_NE(body, nullptr);
    s.run(35 * 6);
    ASSERT_TRUE(body->isSleeping()) << "the box never fell asleep on its own";

    // Pressed into the floor, twisted about the vertical: it cannot move, and it never sleeps.
    struct Case {
        vec3d force, torque;
    };
    // The two cases test force and torque separately. The torque is so small that it hardly moves
    // the box, so staying awake depends on the torque being set, not on visible motion.
    const Case cases[] = {{vec3d(0.0f, -5.0f, 0.0f), vec3d()}, {vec3d(), vec3d(0.0f, 0.0f, 0.0001f)}};
    for (const Case& c : cases) {
        body->setStandingForce(c.force, c.torque);
        for (int frame = 0; frame < 35 * 6; ++frame) {
            s.run(1);
            // Checked after each frame, since a body that dozed off and was woken again would pass
            // a single check at the end.
            ASSERT_FALSE(body->isSleeping()) << "frame " << frame;
        }
        // Written back unchanged: no force area adds anything.
        vec3d force, torque;
        body->getStandingForce(force, torque);
        EXPECT_EQ(force.y, c.force.y);
        EXPECT_EQ(torque.z, c.torque.z);
        body->setStandingForce(vec3d(), vec3d());
        s.run(35 * 6);
        EXPECT_TRUE(body->isSleeping());
    }
    EXPECT_NEAR(box.position().y, 0.5f, 0.05f);
}

TEST(RigidBody, ComponentWithKindNeedsARunningSimulator)
{
    EntityManager scene(nullptr);
    EntityManager::Entity entity(&scene);
    // The scene's own simulation is not started yet.
    EXPECT_EQ(entity.createPhysics(2.0f, 7), nullptr);
    EXPECT_EQ(entity.getPhysics(), nullptr);

    scene.physics->init(4, 0, 4, false);
    EntityManager::Physics* physics = entity.createPhysics(2.0f, 7);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->kind, 7);
    ASSERT_NE(physics->getKitBody(), nullptr);
    EXPECT_FLOAT_EQ(physics->getKitBody()->getMass(), 2.0f);
    // One component per entity.
    EXPECT_EQ(entity.createPhysics(5.0f, 1), physics);
    EXPECT_EQ(physics->kind, 7);
    entity.clear();
    EXPECT_EQ(entity.getPhysics(), nullptr);
}

TEST(RigidBody, ImpulseChangesTheVelocityByTheImpulseOverTheMassAndWakesTheBody)
{
    const float masses[] = {1.0f, 2.0f, 0.25f};
    for (float mass : masses) {
        PhysicsScene s;
        PhysicsScene::Thing& ball = s.add(1, vec3d(0.5f, 0.5f, 0.5f), vec3d(0.0f, 5.0f, 0.0f));
        ball.physics->setMass(mass);
        ball.physics->setVelocity(vec3d(1.0f, 0.0f, 0.0f));
        ball.physics->applyImpulse(vec3d(0.0f, 0.0f, -13.5f));
        const vec3d v = ball.physics->getVelocity();
        EXPECT_FLOAT_EQ(v.x, 1.0f) << mass;
        // The three masses give -13.5, -6.75 and -54. The velocity is read before any step, so
        // gravity has not acted yet, and the unchanged x shows that the impulse adds to the motion
        // instead of replacing it.
        EXPECT_FLOAT_EQ(v.z, -13.5f / mass) << mass;

        // A sleeping body takes the impulse too and flies along it.
        ball.physics->sleep();
        ASSERT_TRUE(ball.physics->getKitBody()->isSleeping());
        // Scaling the impulse by the mass gives a speed of 2 in each case. That the total is 2
        // also shows that the earlier z velocity was gone once the body slept.
        ball.physics->applyImpulse(vec3d(0.0f, 0.0f, 2.0f * mass));
        EXPECT_FALSE(ball.physics->getKitBody()->isSleeping()) << mass;
        EXPECT_NEAR(ball.physics->getVelocity().z, 2.0f, 1e-4f) << mass;
        const float before = ball.position().z;
        s.run(7);
        EXPECT_GT(ball.position().z - before, 0.1f) << mass;
    }
}

TEST(RigidBody, AngularMomentumTurnsTheBodyThroughItsWorldInverseInertia)
{
    PhysicsScene s;
    PhysicsScene::Thing& brick = s.add(0, vec3d(1.0f, 0.5f, 2.0f), vec3d(0.0f, 5.0f, 0.0f));
    PhysicsKit::Body* body = brick.physics->getKitBody();
    ASSERT_NE(body, nullptr);
    // Unequal moments: turned a quarter about x, the body's z axis lies along the world's y
    // axis, so the momentum about world y meets the body's z moment.
    body->setInertiaTensor(vec3d(1.0f, 2.0f, 4.0f));
    struct Case {
        float degrees, expected;
    } cases[] = {{0.0f, 2.0f / 2.0f}, {90.0f, 2.0f / 4.0f}};
    // With a momentum of 2, the upright brick meets the y moment of 2 and turns at 1; after the
    // quarter turn it meets the z moment of 4 and turns at 0.5. Using the moments without the
    // body's rotation would give 1 both times.
    for (const Case& c : cases) {
        matrix3d turned;
        turned.setRotationX(c.degrees);
        turned.m41 = 0.0f;
        turned.m42 = 5.0f;
        turned.m43 = 0.0f;
        brick.physics->setTransform(turned);
        // Putting the body to sleep before each case lets the check below show that setting the
        // momentum wakes it.
        brick.physics->sleep();
        brick.physics->setAngularMomentum(vec3d(0.0f, 2.0f, 0.0f));
        EXPECT_FALSE(body->isSleeping()) << c.degrees;
        const vec3d w = body->getAngularVelocity();
        EXPECT_NEAR(w.x, 0.0f, 1e-5f) << c.degrees;
        EXPECT_NEAR(w.y, c.expected, 1e-4f) << c.degrees;
        EXPECT_NEAR(w.z, 0.0f, 1e-5f) << c.degrees;
    }
}

TEST(RigidBody, WithoutABodyTheVelocityIsZeroAndImpulsesAreIgnored)
{
    EntityManager scene(nullptr);
    EntityManager::Entity entity(&scene);
    // The null body makes this a component with nothing to simulate. The calls below have to
    // return without touching a body, and the velocity has to read as zero.
    EntityManager::Physics physics(&entity, nullptr, 1.0f);
    ASSERT_FALSE(physics.hasBody());
    physics.applyImpulse(vec3d(1.0f, 2.0f, 3.0f));
    physics.setAngularMomentum(vec3d(0.0f, 2.0f, 0.0f));
    const vec3d v = physics.getVelocity();
    EXPECT_EQ(0.0f, v.x + v.y + v.z);
}
