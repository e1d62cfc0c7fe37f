// Grabbing, dragging and throwing bodies of a headless physics scene through the grab
// controller's springs, in room coordinates (-z up, floor at z 8.1).
#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <vector>

#include "PhysicsScene.h"
#include "core/Timer.h"
#include "decorations/Grab.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsSpring.h"

namespace {

const float floorZ = 8.1f;
const float cube = 0.4f;

// One body of the scene as a grabbed object.
struct Body : Grab::Interface {
    PhysicsScene::Thing* thing;
    vec3d size;

    Body(PhysicsScene::Thing* t, const vec3d& s) : thing(t), size(s) {}
    ~Body() override { releaseGrab(); }
    EntityManager::Physics* getBody() override { return thing->physics; }
    matrix3d& getGrabMatrix(matrix3d& out) override
    {
        out = thing->entity->worldMatrix;
        return out;
    }
    bbox3d& getBounds(bbox3d& out) override
    {
        const matrix3d& m = thing->entity->worldMatrix;
        vec3d centre(m.m41, m.m42, m.m43);
        out.min = out.max = centre;
        for (int i = 0; i < 8; ++i) {
            vec3d corner((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                         (i & 4 ? 0.5f : -0.5f) * size.z);
            vec3d world;
            vec3d::transform(world, corner, m);
            out.min.minimize(world);
            out.max.maximize(world);
        }
        return out;
    }
    vec3d position() const { return thing->position(); }
    bbox3d bounds()
    {
        bbox3d b;
        return getBounds(b);
    }
};

// The room as the grab sees it: a box, a cursor straight down from above, lifting boxes.
struct FakeScene : Grab::Scene {
    bbox3d room;
    Grab::Cursor cursor;
    std::vector<bbox3d> lifters;
    Grab::Interface* target = nullptr;
    Grab::Interface* droppedOn = nullptr;

    FakeScene()
    {
        room.min = vec3d(-4.0f, -3.0f, 1.9f);
        room.max = vec3d(4.0f, 3.0f, floorZ);
        cursor.rayDirection = vec3d(0.0f, 0.0f, 1.0f);
        cursor.overWindow = 1;
        cursor.dragStarted = 1;
    }
    void pointAt(float x, float y) { cursor.rayStart = vec3d(x, y, 0.0f); }
    const FolderRoom* getRoom() const override { return nullptr; }
    bool getCursor(Grab::Cursor& out) override
    {
        out = cursor;
        return true;
    }
    const bbox3d& getRoomBox() override { return room; }
    float getFloorZ() override { return floorZ; }
    int getLifters(const Grab::Interface*, DynArray<bbox3d>& boxes) override
    {
        for (size_t i = 0; i < lifters.size(); ++i)
            *boxes.at(int(i)) = lifters[i];
        return int(lifters.size());
    }
    Grab::Interface* findDropTarget(Grab::Interface*) override { return target; }
    void dropOnto(Grab::Interface* t) override { droppedOn = t; }
    void showGrabCursor() override {}
};

class GrabScene : public ::testing::Test {
protected:
    PhysicsScene s;
    FakeScene scene;
    Grab controller;
    std::vector<Body*> bodies;
    Grab* previous = nullptr;

    void SetUp() override
    {
        previous = grab;
        grab = &controller;
        Timer::frameFactor = 1.0f;
        s.manager.setGravity(vec3d(0.0f, 0.0f, 9.81f));
        const bbox3d& r = scene.room;
        PhysicsScene::addQuad(vec3d(r.min.x, r.min.y, floorZ), vec3d(r.max.x, r.min.y, floorZ),
                              vec3d(r.max.x, r.max.y, floorZ), vec3d(r.min.x, r.max.y, floorZ));
    }
    // The room's four side walls as colliders.
    void addWalls()
    {
        const bbox3d& r = scene.room;
        PhysicsScene::addQuad(vec3d(r.max.x, r.min.y, r.min.z), vec3d(r.max.x, r.max.y, r.min.z),
                              vec3d(r.max.x, r.max.y, floorZ), vec3d(r.max.x, r.min.y, floorZ));
        PhysicsScene::addQuad(vec3d(r.min.x, r.min.y, r.min.z), vec3d(r.min.x, r.max.y, r.min.z),
                              vec3d(r.min.x, r.max.y, floorZ), vec3d(r.min.x, r.min.y, floorZ));
        PhysicsScene::addQuad(vec3d(r.min.x, r.max.y, r.min.z), vec3d(r.max.x, r.max.y, r.min.z),
                              vec3d(r.max.x, r.max.y, floorZ), vec3d(r.min.x, r.max.y, floorZ));
        PhysicsScene::addQuad(vec3d(r.min.x, r.min.y, r.min.z), vec3d(r.max.x, r.min.y, r.min.z),
                              vec3d(r.max.x, r.min.y, floorZ), vec3d(r.min.x, r.min.y, floorZ));
    }
    void TearDown() override
    {
        for (Body* b : bodies)
            delete b;
        grab = previous;
    }
    Body& add(float x, float y, const vec3d& size = vec3d(cube, cube, cube))
    {
        PhysicsScene::Thing& t = s.add(0, size, vec3d(x, y, floorZ - 0.5f * size.z - 0.01f));
        bodies.push_back(new Body(&t, size));
        // Settled on the floor, the entity synced to its body.
        s.run(20);
        return *bodies.back();
    }
    // Presses on held at its top centre (or at point) and grabs every body of group.
    void press(Body& held, const std::vector<Body*>& group, int mode, const vec3d* point = nullptr)
    {
        vec3d hit = held.position();
        hit.z -= 0.5f * held.size.z;
        if (point)
            hit = *point;
        scene.pointAt(hit.x, hit.y);
        controller.begin(&scene, &held, hit, mode);
        for (Body* b : group)
            b->grab();
    }
    // One frame of dragging: the controller, every grabbed body's spring, one physics step.
    void frame()
    {
        // As a decoration drags: the margin 0.05 and the height of the dragged objects.
        controller.drag(0.05f, cube);
        for (Body* b : bodies)
            if (b->isGrabbed())
                b->follow(scene.room);
        s.run(1);
    }
    // Moves the cursor from where it is to (x, y) in frames steps, then waits settle frames.
    void moveTo(float x, float y, int frames, int settle)
    {
        vec3d from = scene.cursor.rayStart;
        for (int i = 1; i <= frames; ++i) {
            float t = float(i) / float(frames);
            scene.pointAt(from.x + (x - from.x) * t, from.y + (y - from.y) * t);
            frame();
        }
        for (int i = 0; i < settle; ++i)
            frame();
    }
    void letGo()
    {
        controller.drop();
        for (Body* b : bodies)
            b->releaseGrab();
    }
};

TEST_F(GrabScene, GroupKeepsItsArrangementWhileFollowingTheAnchor)
{
    Body& a = add(-1.0f, 0.0f);
    Body& b = add(0.0f, 0.0f);
    Body& c = add(0.8f, 0.6f);
    vec3d ab, cb;
    vec3d::minus(ab, a.position(), b.position());
    vec3d::minus(cb, c.position(), b.position());
    press(b, {&a, &b, &c}, 1);
    moveTo(1.5f, -1.0f, 35, 70);
    EXPECT_NEAR(b.position().x, 1.5f, 0.05f);
    EXPECT_NEAR(b.position().y, -1.0f, 0.05f);
    // Plain box bodies swing a little further on their springs than one-box compounds did.
    for (auto [body, expected] : {std::pair{&a, ab}, std::pair{&c, cb}}) {
        vec3d now;
        vec3d::minus(now, body->position(), b.position());
        EXPECT_NEAR(now.x, expected.x, 0.08f);
        EXPECT_NEAR(now.y, expected.y, 0.08f);
    }
    // Hanging from the springs, above the floor.
    EXPECT_LT(b.bounds().max.z, floorZ - 0.01f);
}

TEST_F(GrabScene, SecondGrabAddsNoSpringAndReleaseRestoresTheBody)
{
    Body& a = add(0.0f, 0.0f);
    a.getBody()->setLinearDamping(0.1f);
    press(a, {&a}, 1);
    a.grab();
    EXPECT_EQ(a.getBody()->body->controllerCount, 1);
    letGo();
    EXPECT_EQ(a.getBody()->body->controllerCount, 0);
    EXPECT_EQ(a.getSpring(), nullptr);
    EXPECT_NEAR(a.getBody()->getKitBody()->getLinearDamping(), 0.1f, 1e-4f);
}

// An off-centre grab: the ordinary grab lets the body swing about the grabbed point; the
// translating grab keeps its orientation all the way.
TEST_F(GrabScene, TranslatingGrabKeepsOrientationOrdinaryGrabSwings)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Body& a = add(mode ? 1.5f : -1.5f, 0.0f);
        matrix3d before = a.thing->entity->worldMatrix;
        vec3d corner = a.position();
        corner.x += 0.15f;
        corner.y += 0.15f;
        corner.z -= 0.5f * cube;
        press(a, {&a}, mode, &corner);
        moveTo(corner.x - 1.0f, corner.y + 1.0f, 20, 20);
        const matrix3d& now = a.thing->entity->worldMatrix;
        float turned = 0.0f;
        for (int r = 1; r <= 3; ++r) {
            vec3d d;
            vec3d::minus(d, now.getRow(r), before.getRow(r));
            turned = fmaxf(turned, d.length());
        }
        if (mode == 0)
            EXPECT_LT(turned, 5e-3f);
        else
            EXPECT_GT(turned, 0.05f);
        EXPECT_GT(vec3d::distance(a.position(), vec3d(before.m41, before.m42, before.m43)), 1.0f);
        letGo();
    }
}

TEST_F(GrabScene, SideWallsStopTheDraggedBoxJustBeyondTheRoom)
{
    // A translating grab: the box keeps its orientation, so its edge is the one the limit saw.
    Body& a = add(2.0f, 1.0f);
    press(a, {&a}, 0);
    struct Case {
        float x, y;
        int axis; // 0 x, 1 y
        bool atMax;
    } cases[] = {{12.0f, 1.0f, 0, true}, {-12.0f, 1.0f, 0, false}, {0.0f, 9.0f, 1, true}, {0.0f, -9.0f, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + 100 * c.y);
        moveTo(c.x, c.y, 10, 60);
        bbox3d b = a.bounds();
        float edge = c.axis == 0 ? (c.atMax ? b.max.x : b.min.x) : (c.atMax ? b.max.y : b.min.y);
        float wall = c.axis == 0 ? (c.atMax ? scene.room.max.x : scene.room.min.x)
                                 : (c.atMax ? scene.room.max.y : scene.room.min.y);
        float beyond = c.atMax ? edge - wall : wall - edge;
        EXPECT_NEAR(beyond, Grab::wallMargin, 0.01f);
    }
}

TEST_F(GrabScene, FastReleaseThrowsTheBodyAgainstTheWall)
{
    addWalls();
    Body& a = add(-2.0f, 0.0f);
    press(a, {&a}, 1);
    // Six frames across three units, then letting go at full speed.
    moveTo(1.0f, 0.0f, 6, 0);
    float speed = a.getBody()->getKitBody()->getVelocity().x;
    EXPECT_GT(speed, 2.0f);
    letGo();
    PhysicsScene::Throw t = s.runThrow(*a.thing, 70);
    EXPECT_GT(t.maxX, 2.5f);
    EXPECT_LE(t.maxX, scene.room.max.x);
    EXPECT_TRUE(t.cameBack);
}

TEST_F(GrabScene, SlowReleaseLeavesTheBodyWhereItWasPut)
{
    Body& a = add(-2.0f, 0.0f);
    press(a, {&a}, 1);
    moveTo(0.0f, 0.0f, 35, 70);
    letGo();
    s.run(70);
    EXPECT_NEAR(a.position().x, 0.0f, 0.2f);
}

TEST(GrabObstacles, HeightBlendsFromTheTopToTheFloorWithDistance)
{
    bbox3d tall;
    tall.min = vec3d(-0.5f, -0.5f, 6.0f);
    tall.max = vec3d(0.5f, 0.5f, floorZ);
    const float radius = 0.2f;
    struct Case {
        float x;
        float expected;
    } cases[] = {
        {0.0f, 6.0f},                 // over the box
        {0.7f, 6.0f},                 // within the radius of its outline
        {0.7f + 0.5f, floorZ},        // the influence ends at radius + 0.5
        {3.0f, floorZ},               // far away
    };
    for (const Case& c : cases) {
        bbox3d held;
        held.min = vec3d(c.x - radius, -radius, 7.5f);
        held.max = vec3d(c.x + radius, radius, floorZ);
        EXPECT_NEAR(Grab::obstacleHeight(held, radius, floorZ, &tall, 1), c.expected, 1e-4f) << c.x;
    }
    // Half way between: a blend, strictly between the top and the floor.
    bbox3d held;
    held.min = vec3d(0.95f - radius, -radius, 7.5f);
    held.max = vec3d(0.95f + radius, radius, floorZ);
    float between = Grab::obstacleHeight(held, radius, floorZ, &tall, 1);
    float w = powf(2.0f * 0.25f, 0.75f);
    EXPECT_NEAR(between, w * floorZ + (1.0f - w) * 6.0f, 1e-4f);
    // Without lifters: the floor.
    EXPECT_EQ(Grab::obstacleHeight(held, radius, floorZ, nullptr, 0), floorZ);
}

TEST_F(GrabScene, DraggingOverALifterRaisesTheBodyAboveItsTop)
{
    bbox3d tall;
    tall.min = vec3d(-0.5f, -0.5f, 6.5f);
    tall.max = vec3d(0.5f, 0.5f, floorZ);
    scene.lifters.push_back(tall);
    Body& a = add(-2.5f, 0.0f);
    press(a, {&a}, 1);
    moveTo(0.0f, 0.0f, 20, 60);
    EXPECT_TRUE(controller.isLifting());
    EXPECT_LT(a.bounds().max.z, tall.min.z + 0.06f);
    // Without the lifter the same drag stays low.
    scene.lifters.clear();
    moveTo(0.1f, 0.0f, 5, 60);
    EXPECT_GT(a.bounds().max.z, floorZ - 0.2f);
}

// A flat body taken near its edge hangs tilted from that point: the lift over a lifter keeps
// its lowest point, not the one it had when taken, above the lifter's top (else it pushes a
// lifter with a body of its own, a game board, along instead of going onto it).
TEST_F(GrabScene, AFlatBodyTakenNearItsEdgeIsLiftedWithItsLowestPointOverALifter)
{
    bbox3d board;
    board.min = vec3d(-0.9f, -0.9f, floorZ - 0.3f);
    board.max = vec3d(0.9f, 0.9f, floorZ);
    scene.lifters.push_back(board);
    const vec3d size(0.2f, 0.2f, 0.08f);
    Body& a = add(-1.5f, 0.0f, size);
    vec3d at = a.position();
    at.x -= 0.09f;
    at.z -= 0.5f * size.z;
    press(a, {&a}, 1, &at);
    float lowest = 0.0f;
    for (int i = 1; i <= 80; ++i) {
        const float t = std::min(1.0f, float(i) / 40.0f);
        scene.pointAt(at.x + (-0.3f - at.x) * t, 0.0f);
        // As a decoration drags: the margin and the height of the held body.
        controller.drag(0.05f, size.z);
        a.follow(scene.room);
        s.run(1);
        if (a.bounds().max.x > board.min.x && a.bounds().min.x < board.max.x)
            lowest = std::max(lowest, a.bounds().max.z);
    }
    EXPECT_GT(a.bounds().min.x, board.min.x) << "the body is not over the lifter";
    EXPECT_LT(lowest, board.min.z + 0.01f) << "the body reached under the lifter's top over it";
    letGo();
}

TEST_F(GrabScene, DropTargetGlowsWhileOverTheWindowAndTakesTheDrop)
{
    struct Glowing : Body {
        int glow = 0;
        using Body::Body;
        void setDropGlow(bool on) override { glow = on ? 1 : 0; }
    };
    Body& a = add(0.0f, 0.0f);
    PhysicsScene::Thing& t = s.add(0, vec3d(cube, cube, cube), vec3d(1.0f, 0.0f, floorZ - 0.21f));
    Glowing* folder = new Glowing(&t, vec3d(cube, cube, cube));
    bodies.push_back(folder);
    press(a, {&a}, 1);
    scene.target = folder;
    frame();
    EXPECT_EQ(folder->glow, 1);
    scene.cursor.overWindow = 0;
    frame();
    EXPECT_EQ(folder->glow, 0);
    EXPECT_EQ(controller.getDropTarget(), nullptr);
    scene.cursor.overWindow = 1;
    frame();
    letGo();
    EXPECT_EQ(scene.droppedOn, folder);
    EXPECT_EQ(folder->glow, 0);
    EXPECT_EQ(controller.getHeld(), nullptr);
}

// A folder deleted while it glows as the drop target, then the held object deleted while
// held: the controller keeps neither, and the drop touches neither.
TEST_F(GrabScene, ObjectsDeletedDuringADragAreForgotten)
{
    Body& a = add(0.0f, 0.0f);
    Body& folder = add(1.0f, 0.0f);
    press(a, {&a}, 1);
    scene.target = &folder;
    frame();
    ASSERT_EQ(controller.getDropTarget(), &folder);
    bodies.erase(std::find(bodies.begin(), bodies.end(), &folder));
    delete &folder;
    scene.target = nullptr;
    EXPECT_EQ(controller.getDropTarget(), nullptr);
    EXPECT_EQ(controller.getHeld(), &a);

    bodies.erase(std::find(bodies.begin(), bodies.end(), &a));
    delete &a;
    EXPECT_EQ(controller.getHeld(), nullptr);
    EXPECT_FALSE(controller.isLifting());
    frame();
    letGo();
    EXPECT_EQ(scene.droppedOn, nullptr);
}

} // namespace
