// The room objects under the scene's physics without a device: placement by mode, scaling
// by the mouse within the limits, grabbing flat and at an edge, throwing, lifting with the
// right button, the hover target, object numbers, links and the pinned shadow.
#include "workspace/QVEntity.h"

#include "PhysicsScene.h"
#include "core/Timer.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsManager.h"

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

namespace {

// The z axis points down: gravity in SetUp is +9.8 along it, so a tile at floorZ - 0.5 starts half
// a unit above the floor, and the max.z of a world box is its lowest point.
const float floorZ = 5.0f;

// A plain tile of the icon's size.
class Tile : public QVEntity
{
public:
    // The box is given unscaled. The body gets it times the tile's scale, which starts at 0.85, so
    // the default width of 1 becomes 0.85 in the physics.
    explicit Tile(EntityManager* scene, const vec3d& size = vec3d(1.0f, 1.0f, 0.12f)) : QVEntity(scene, 1)
    {
        mainPiece = collision.addGeometry(this, nullptr)->element;
        mainPiece->setBox(vec3d(), vec3d(), size);
    }
    void attach() override {}
    void detach() override {}
    bool isIcon() const override { return icon; }
    void* getLink() override { return link; }
    // Records the flag and nothing more, so the hover test can read from it whether the drag code
    // marked or unmarked this tile.
    QVEntity* setSelected(bool on) override
    {
        selected = on;
        return this;
    }
    bool isSelected() const override { return selected; }

    bool icon = false;
    bool selected = false;
    // The address alone counts: a non-null pointer makes hasLink true, and the tile never reads
    // what it points to.
    void* link = nullptr;
};

// Fixed places for every placement mode.
struct FixedPlacement : QVEntity::Placement
{
    // The places differ from one another, so a mode that asked for the wrong one would fail on its
    // coordinates.
    vec3d nextGridCell() override { return vec3d(1, 2, 3); }
    vec3d nextStackPosition() override { return vec3d(-1, -2, 4); }
    vec3d wallpaperWallPosition() override { return vec3d(5, 0, 1); }
    // x hands the index back. Modes 5, 6 and 7 expect x 0, 1 and 2, which shows that they ask for
    // link 0, 1 and 2.
    vec3d linkPosition(int i) override { return vec3d(float(i), 7, 2); }
    vec3d boardPosition() override { return vec3d(0, 8, 2); }
    // Mode 9 has to take both the rotation and the position from this matrix, so neither is left
    // at zero.
    matrix3d storedMatrix() override
    {
        matrix3d m;
        m.setRotationDegrees(10.0f, 20.0f, 30.0f);
        m.m41 = 3;
        m.m42 = -3;
        m.m43 = 2;
        return m;
    }
};

// The room a drag runs in: a mouse ray straight down onto a point, the buttons as set.
struct FakeRoom : GrabEntity::Room
{
    bool isRightButtonDown() override { return right; }
    bool isDragging() override { return true; }
    // The ray starts above the room and runs parallel to z, so it meets a level plane at exactly
    // the mouse's x and y whatever the plane's height. The z of mouse is ignored.
    void mouseRay(vec3d& origin, vec3d& direction) override
    {
        origin = vec3d(mouse.x, mouse.y, -20.0f);
        direction = vec3d(0.0f, 0.0f, 1.0f);
    }
    float floorZ() override { return ::floorZ; }
    void dropCandidates(std::vector<QVEntity*>& out) override { out = candidates; }
    bool throwsIntoFolders() override { return true; }
    int dropKindOf(QVEntity*) override { return 1; }
    void setCursor(int kind) override { cursor = kind; }
    void dropOn(QVEntity*, int) override {}
    // The place and height are filled in even when there is no basket. The case without one thus
    // shows that the drag code goes by the return value.
    bool wastebasketPlace(vec3d& position, float& height) override
    {
        position = basket;
        height = basketHeight;
        return hasBasket;
    }

    bool right = false;
    bool hasBasket = false;
    vec3d basket;
    float basketHeight = 0.0f;
    vec3d mouse;
    int cursor = 0;
    std::vector<QVEntity*> candidates;
};

// The placement, the room box, the grab state and the frame factor are static and outlive a test,
// so SetUp gives them known values before each one. Tests add tiles through add, drive a drag with
// dragFrame, and read the result from the world matrix or from the body.
class QVEntityPhysics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An entity gets a body only in a scene that has a physics manager, so this link must
        // stand before the first tile is added.
        scene.scene.physics = &scene.manager;
        scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
        // The floor reaches well past the room box of 10 to each side. The test with 200 objects
        // needs that, as its grid starts at x -15.
        const float e = 40.0f;
        // The floor faces up (toward smaller z).
        PhysicsScene::addQuad(vec3d(-e, -e, floorZ), vec3d(-e, e, floorZ), vec3d(e, e, floorZ), vec3d(e, -e, floorZ));
        QVEntity::placement = &placement;
        QVEntity::roomBox.min = vec3d(-10.0f, -10.0f, -5.0f);
        QVEntity::roomBox.max = vec3d(10.0f, 10.0f, floorZ);
        // The assignment replaces the whole state, the room pointer included, so the room has to
        // be set after it.
        GrabEntity::state = GrabEntity::State();
        GrabEntity::state.room = &room;
        Timer::frameFactor.store(1.0f);
    }

    void TearDown() override
    {
        // The tiles go first, while the scene still has its physics manager and the placement is
        // still set. Their bodies belong to that physics, so clearing the pointers earlier would
        // leave the tiles to be destroyed in a half dismantled scene.
        tiles.clear();
        GrabEntity::state = GrabEntity::State();
        QVEntity::placement = nullptr;
        scene.scene.physics = nullptr;
    }

    // Mode 4 puts the tile at the origin without rotation, and the wanted place is then written
    // straight into the body. The point given is the tile's centre, not its underside.
    Tile& add(const vec3d& at, const vec3d& size = vec3d(1.0f, 1.0f, 0.12f))
    {
        // The vector holds pointers, so a reference returned earlier stays valid when the vector
        // grows. Tests with several tiles rely on that; tiles.clear() ends it.
        tiles.emplace_back(new Tile(&scene.scene, size));
        Tile& tile = *tiles.back();
        tile.place(4, nullptr, nullptr);
        tile.createBody(true);
        matrix3d m;
        m.m41 = at.x;
        m.m42 = at.y;
        m.m43 = at.z;
        tile.physics->setTransform(m);
        // position() reads worldMatrix and not the body, so the new transform is brought over
        // here, before any physics step has run.
        tile.physics->forceSync = 1;
        tile.physics->syncFromBody();
        return tile;
    }

    static vec3d position(const QVEntity& e) { return vec3d(e.worldMatrix.m41, e.worldMatrix.m42, e.worldMatrix.m43); }

    // One frame of a drag: the held object's plane, every dragging tile's spring, a physics step.
    void dragFrame(float lift = 1.0f)
    {
        // The order matters: updateHeld works out the target from the mouse, followTarget moves
        // the springs to it, and the step lets them pull the bodies. With the step first, the
        // bodies would chase the mouse of the frame before. The lift is a height and so positive,
        // while state.lift is an offset in z and turns negative as the objects rise.
        GrabEntity::updateHeld(lift, floorZ);
        for (auto& tile : tiles)
            tile->followTarget(QVEntity::roomBox);
        scene.run(1);
    }

    // Rotation rows of the body (without the scale).
    static matrix3d rotationOf(const QVEntity& e)
    {
        // Taken from the body, since worldMatrix carries the tile's scale and would differ from a
        // pure rotation even for a level tile.
        matrix3d m = e.physics->getKitBody()->getTransform();
        m.m41 = m.m42 = m.m43 = 0.0f;
        return m;
    }

    static float rotationDifference(const matrix3d& a, const matrix3d& b)
    {
        // The twelve floats from m11 on are the first three rows, so the translation in row four
        // stays out of the comparison. The result is the largest difference of a single element: a
        // level tile tilted by about 11.5 degrees gives 0.2, one tilted by about 1.15 degrees
        // gives 0.02.
        const float* x = &a.m11;
        const float* y = &b.m11;
        float most = 0.0f;
        for (int i = 0; i < 12; ++i)
            most = fmaxf(most, fabsf(x[i] - y[i]));
        return most;
    }

    PhysicsScene scene{128, 16};
    FixedPlacement placement;
    FakeRoom room;
    // Declared after the scene and so destroyed before it, as a tile must not outlive the scene it
    // was built on.
    std::vector<std::unique_ptr<Tile>> tiles;
};

TEST_F(QVEntityPhysics, PlacementGivesEachModeItsMatrix)
{
    struct Case
    {
        int mode;
        vec3d rotation;
        vec3d position;
    };
    // Modes 5 to 7 share linkPosition with the index mode - 5, and 7 is also turned by 90 degrees
    // about x. Mode 42 stands for a number with no placement of its own: it has to end at the
    // origin unrotated, like mode 4.
    const Case cases[] = {
        {0, vec3d(0, 0, 0), vec3d(1, 2, 3)},     {2, vec3d(0, 0, 0), vec3d(-1, -2, 4)},
        {3, vec3d(0, -90, 0), vec3d(5, 0, 1)},   {4, vec3d(0, 0, 0), vec3d(0, 0, 0)},
        {5, vec3d(0, -90, 0), vec3d(0, 7, 2)},   {6, vec3d(0, -90, 0), vec3d(1, 7, 2)},
        {7, vec3d(90, -90, 0), vec3d(2, 7, 2)},  {8, vec3d(0, -90, 0), vec3d(0, 8, 2)},
        {9, vec3d(10, 20, 30), vec3d(3, -3, 2)}, {42, vec3d(0, 0, 0), vec3d(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Tile tile(&scene.scene);
        tile.place(c.mode, nullptr, nullptr);
        ASSERT_TRUE(tile.physics && tile.physics->getKitBody()) << c.mode;
        matrix3d expected;
        expected.setRotationDegrees(c.rotation.x, c.rotation.y, c.rotation.z);
        // This matrix still holds the translation while expected has none. The comparison works
        // because rotationDifference leaves row four out; the position is checked separately
        // below.
        const matrix3d got = tile.physics->getKitBody()->getTransform();
        EXPECT_LT(rotationDifference(expected, got), 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(c.position.x, got.m41, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(c.position.y, got.m42, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(c.position.z, got.m43, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(0.01f, tile.physics->getKitBody()->getLinearDamping(), 1e-5f);
        EXPECT_NEAR(0.01f, tile.physics->getKitBody()->getAngularDamping(), 1e-5f);
    }
    // Random: inside the cube of 1.5 around the origin, a proper rotation.
    for (int i = 0; i < 20; ++i) {
        Tile tile(&scene.scene);
        tile.place(1, nullptr, nullptr);
        const matrix3d m = tile.physics->getKitBody()->getTransform();
        EXPECT_LE(fabsf(m.m41), 1.5f + 1e-4f);
        EXPECT_LE(fabsf(m.m42), 1.5f + 1e-4f);
        EXPECT_LE(fabsf(m.m43), 1.5f + 1e-4f);
        // The determinant of the rotation part. A mirrored matrix would give -1, and one with the
        // scale of 0.85 left in it about 0.61, so 1 also shows that the body's matrix is free of
        // the scale.
        const float det = m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
                          m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
        EXPECT_NEAR(1.0f, det, 1e-3f);
    }
}

TEST_F(QVEntityPhysics, PlacementWithoutPhysicsGivesNoBody)
{
    // A manager of its own instead of the fixture's, because SetUp has given that one its physics.
    // Both place and createBody have to return without a body here, and bodySize stays 0.
    EntityManager bare(nullptr);
    Tile tile(&bare);
    tile.place(0, nullptr, nullptr);
    tile.createBody(true);
    EXPECT_EQ(nullptr, tile.physics);
    EXPECT_EQ(0.0f, tile.bodySize);
}

TEST_F(QVEntityPhysics, ObjectsPastTheRoomsStartingBodyBudgetStillGetBodiesAndFall)
{
    // The scene starts with 128 bodies; a desktop may hold far more items.
    const int count = 200;
    // A grid of 20 columns and 10 rows, 1.5 apart. Tiles 0.85 wide do not touch at that distance,
    // so each falls from z 2 to the floor without landing on another.
    for (int i = 0; i < count; ++i)
        add(vec3d(float(i % 20) * 1.5f - 15.0f, float(i / 20) * 1.5f - 7.5f, 2.0f));
    // Checked before the run, so a missing body is reported with its index and not as a tile that
    // failed to fall.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(tiles[i]->physics && tiles[i]->physics->getKitBody()) << "object " << i;
    scene.run(60);
    // The last ones came after the first budget ran out: they fall to the floor like the first.
    for (int i : {0, 127, 128, count - 1})
        EXPECT_NEAR(floorZ, position(*tiles[i]).z, 0.2f) << "object " << i;
}

TEST_F(QVEntityPhysics, ScaleStepsStopAtTheLimitsAndRebuildTheBody)
{
    Tile& tile = add(vec3d(0, 0, 4));
    PhysicsKit::Geometry* piece = tile.physics->getKitBody()->getGeometry(0);
    EXPECT_NEAR(0.85f, piece->getBoxSize().x, 1e-4f);
    const float massAt085 = tile.physics->getKitBody()->getMass();

    struct Step
    {
        float x, y;
        float scale;
    };
    // Right and up enlarge, 0.01 a pixel; the limits 0.5 and 2.0 hold.
    const Step steps[] = {{10, 0, 0.95f}, {10, -10, 1.05f}, {500, 0, 2.0f}, {500, -500, 2.0f},
                          {-300, 0, 0.5f}, {-600, 400, 0.5f}, {-590, 400, 0.6f}};
    tile.startScaling(0, 0);
    for (const Step& s : steps) {
        // The change is counted from the last mouse position, with x to the right and y upward
        // added: from (10, 0) to (10, -10) is 10 pixels, so 0.95 becomes 1.05. What goes past a
        // limit is dropped. The last step shows it: 10 pixels right of the previous position gives
        // 0.5 + 0.1 = 0.6 at once, though the mouse is far left of where it started.
        tile.scaleByMouse(s.x, s.y);
        EXPECT_NEAR(s.scale, tile.scale, 1e-4f);
        // Fetched again after every step, because scaling rebuilds the body and the earlier
        // pointer belongs to the old one.
        piece = tile.physics->getKitBody()->getGeometry(0);
        EXPECT_NEAR(s.scale, piece->getBoxSize().x, 1e-4f);
        EXPECT_NEAR(s.scale * 0.12f, piece->getBoxSize().z, 1e-4f);
        // The mass grows in proportion to the scale, not to the volume: 0.06 + 1.0 = 1.06 at scale
        // 0.5, and 0.24 + 4.0 = 4.24 at 2.0.
        EXPECT_NEAR(s.scale * 0.12f * 1.0f + s.scale * 2.0f, tile.physics->getKitBody()->getMass(), 1e-3f);
    }
    EXPECT_GT(tile.physics->getKitBody()->getMass(), 0.0f);
    EXPECT_NE(massAt085, tile.physics->getKitBody()->getMass());
    // Without the scaling flag the mouse scales nothing.
    tile.stopScaling();
    tile.scaleByMouse(1000, 0);
    EXPECT_NEAR(0.6f, tile.scale, 1e-4f);
    // Aspect widens x and y only.
    tile.aspect[0] = 2.0f;
    // The new aspect reaches the body through this call, which builds the box again: 1 x 2 x 1.0
    // gives a width of 2, while y keeps its aspect of 1.
    tile.setScale(1.0f);
    piece = tile.physics->getKitBody()->getGeometry(0);
    EXPECT_NEAR(2.0f, piece->getBoxSize().x, 1e-4f);
    EXPECT_NEAR(1.0f, piece->getBoxSize().y, 1e-4f);
}

TEST_F(QVEntityPhysics, AFlatPickKeepsTheOrientationAnEdgePickSwings)
{
    for (int flat = 1; flat >= 0; --flat) {
        tiles.clear();
        Tile& tile = add(vec3d(0, 0, floorZ - 0.5f));
        // The tile first falls the half unit and comes to rest, so the orientation taken next is
        // that of a settled tile and not of one still rocking.
        scene.run(70);
        const matrix3d before = rotationOf(tile);
        // Flat: the middle of the top face; edge: a corner.
        const vec3d local = flat ? vec3d(0.0f, 0.0f, -0.06f) : vec3d(0.5f, 0.5f, 0.0f);
        // The pick point is in the tile's own unscaled axes: -0.06 is half the thickness of 0.12
        // and 0.5 half the width of 1, although the body is smaller by 0.85. The held object is
        // set before beginDrag, which creates the spring.
        GrabEntity::setHeld(&tile, local, flat != 0);
        tile.beginDrag();
        ASSERT_NE(nullptr, tile.spring);
        EXPECT_EQ(flat ? 2 : 3, room.cursor);
        float most = 0.0f;
        room.right = true;
        for (int i = 0; i < 70; ++i) {
            // The mouse travels to x 5.52 in 70 frames. The tile hangs on a spring and trails
            // behind, so the check below asks for just 3.0.
            room.mouse = vec3d(float(i) * 0.08f, 0.0f, 0.0f);
            dragFrame(2.0f);
            // The largest tilt of the whole drag is kept, since a swinging tile may be level again
            // in the last frame.
            most = fmaxf(most, rotationDifference(before, rotationOf(tile)));
        }
        room.right = false;
        if (flat)
            EXPECT_LT(most, 0.02f) << "kept orientation";
        else
            EXPECT_GT(most, 0.2f) << "swung on the spring";
        EXPECT_GT(position(tile).x, 3.0f) << "followed the mouse";
        // Releasing removes the spring and sets the angular damping back to the 0.01 that
        // placement gave the body. Without that a thrown tile would keep the damping of the drag.
        tile.releaseGrab();
        EXPECT_EQ(nullptr, tile.spring);
        EXPECT_NEAR(0.01f, tile.physics->getKitBody()->getAngularDamping(), 1e-5f) << "damping restored";
    }
}

TEST_F(QVEntityPhysics, AReleasedDragFliesOnAndLandsAtLeastAUnitAway)
{
    Tile& tile = add(vec3d(-6, 0, floorZ - 0.5f));
    scene.run(35);
    GrabEntity::setHeld(&tile, vec3d(), true);
    tile.beginDrag();
    room.right = true;
    // The mouse starts at the tile's own x, so the spring does not jerk it, and then moves 0.25 a
    // frame from -6 to 0 to build up the speed of the throw.
    for (int i = 0; i < 25; ++i) {
        room.mouse = vec3d(-6.0f + float(i) * 0.25f, 0.0f, 0.0f);
        dragFrame(1.5f);
    }
    const float releasedAt = position(tile).x;
    // Place and speed are read before the release, so the flight is measured from the moment the
    // spring lets go.
    const float speed = tile.physics->getKitBody()->getVelocity().x;
    tile.releaseGrab();
    // releaseGrab frees the tile, and this call ends the drag as a whole and clears the held
    // object. The room has no candidates here, so nothing catches the tile and it flies on.
    GrabEntity::dropOnTarget();
    EXPECT_EQ(nullptr, GrabEntity::heldObject());
    EXPECT_GT(speed, 2.0f);
    scene.run(35 * 4);
    EXPECT_GE(position(tile).x - releasedAt, 1.0f);
    EXPECT_NEAR(floorZ, tile.worldBox.max.z, 0.1f) << "landed on the floor";
}

TEST_F(QVEntityPhysics, TheRightButtonLiftsTheDraggedObjectsAndTheySinkBack)
{
    Tile& held = add(vec3d(0, 0, floorZ - 0.5f));
    Tile& other = add(vec3d(1.5f, 0, floorZ - 0.5f));
    scene.run(70);
    const float resting = position(held).z;
    GrabEntity::setHeld(&held, vec3d(), false);
    held.beginDrag();
    // One object is held and both are dragged: the second has to follow the held one's movement
    // and keep its distance of 1.5.
    other.beginDrag();
    room.mouse = vec3d(0, 0, 0);
    room.right = true;
    for (int i = 0; i < 70; ++i)
        dragFrame(2.0f);
    // Lifted to about two units above the floor (z is down).
    EXPECT_LT(position(held).z, resting - 1.5f);
    EXPECT_LT(position(other).z, resting - 1.5f);
    EXPECT_NEAR(1.5f, position(other).x - position(held).x, 0.2f) << "the arrangement is kept";
    EXPECT_LT(GrabEntity::state.lift, -1.5f);
    room.right = false;
    // More frames than the way up took, because the lift has to run back to nearly 0 and both
    // tiles have to settle again before their heights are compared.
    for (int i = 0; i < 105; ++i)
        dragFrame(2.0f);
    EXPECT_NEAR(0.0f, GrabEntity::state.lift, 0.05f);
    EXPECT_NEAR(resting, position(held).z, 0.2f);
    EXPECT_NEAR(resting, position(other).z, 0.2f);
}

// An icon held with the right button rises as it nears the shown wastebasket: 3 - d2^0.8 over
// the grab plane, at most just over the basket's rim, nothing far from it; 0.02 without one. It
// is over the basket where that rise, before the rim's cap, exceeds 1.7.
TEST_F(QVEntityPhysics, AHeldIconRisesNearTheWastebasketToFallIn)
{
    Tile& held = add(vec3d(0, 0, 1));
    // The rise near the basket is for icons, and a Tile is none by default.
    held.icon = true;
    held.update();
    GrabEntity::setHeld(&held, vec3d(), false);
    held.beginDrag();
    room.mouse = vec3d(0.0f, 0.0f, 0.0f);
    struct Case
    {
        bool basket;
        bool right;
        float distance;
        float expected;
        bool over;
    };
    const Case cases[] = {
        {true, true, 0.0f, 0.90f, true},                           // the rim: basket height 0.85 + 0.05
        {true, true, 1.0f, 0.90f, true},                           // 3 - 1 = 2, held at the rim
        {true, true, 1.15f, 0.90f, true},                          // 3 - 1.3225^0.8 = 1.75
        {true, true, 1.25f, 0.90f, false},                         // 3 - 1.5625^0.8 = 1.57
        {true, true, 1.7f, 3.0f - powf(2.89f, 0.8f), false},       // 0.66, under the rim's cap
        {true, true, 2.0f, 0.0f, false},                           // 3 - 4^0.8 < 0
        {true, false, 0.0f, 0.02f, false},                         // the left button alone
        {false, true, 0.0f, 0.02f, false},                         // no basket shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "basket " << c.basket << ", right " << c.right << ", distance "
                                        << c.distance);
        room.hasBasket = c.basket;
        room.right = c.right;
        // The basket is placed from where the held tile is, not from the mouse, and shifted along
        // x alone, so the squared distance in the formula is simply distance x distance.
        room.basket = vec3d(held.worldMatrix.m41 + c.distance, held.worldMatrix.m42, floorZ);
        room.basketHeight = 0.85f;
        // No physics step runs in this test, so the tile stays where it is and one call is enough
        // for each case.
        GrabEntity::updateHeld(1.0f, floorZ);
        EXPECT_NEAR(c.expected, GrabEntity::state.hoverHeight, 0.001f);
        // The limit of 1.7 is met where d2^0.8 is 1.3, at a distance of about 1.18. The cases 1.15
        // and 1.25 lie on either side of it and have the same capped height, so this flag alone
        // tells them apart.
        EXPECT_EQ(c.over, GrabEntity::state.overWastebasket);
        // The target point is raised by it (smaller z is up).
        const float plane = GrabEntity::state.planePoint.z + GrabEntity::state.lift;
        EXPECT_NEAR(plane - c.expected, GrabEntity::state.targetFrame.m43, 0.001f);
    }
}

TEST_F(QVEntityPhysics, TheHoverTargetIsTheHighestCandidateUnderTheHeldObject)
{
    // By height alone the order would be distant, pinned, held, high, low. The first three must
    // drop out before height decides: one is not under the held tile, one is pinned, and one is
    // the held tile itself.
    Tile& held = add(vec3d(0, 0, 1));
    Tile& low = add(vec3d(0.1f, 0, 4));
    Tile& high = add(vec3d(-0.1f, 0.1f, 2));
    Tile& distant = add(vec3d(3, 0, 0));
    Tile& pinned = add(vec3d(0, 0, 0.5f));
    pinned.pinnedSide = 4;
    for (auto& t : tiles)
        t->update();
    std::vector<QVEntity*> candidates = {&held, &low, &high, &distant, &pinned};
    EXPECT_EQ(&high, GrabEntity::findHoverTarget(&held, candidates));
    candidates = {&low, &distant};
    EXPECT_EQ(&low, GrabEntity::findHoverTarget(&held, candidates));
    candidates = {&distant};
    EXPECT_EQ(nullptr, GrabEntity::findHoverTarget(&held, candidates));

    // While held with the right button over the icons: the winner is marked, then unmarked
    // when the held icon moves away.
    held.icon = true;
    room.candidates = {&low, &high, &distant};
    GrabEntity::setHeld(&held, vec3d(), false);
    held.beginDrag();
    room.right = true;
    GrabEntity::updateHeld(1.0f, floorZ);
    EXPECT_EQ(&high, GrabEntity::state.hoverTarget);
    EXPECT_TRUE(high.selected);
    EXPECT_EQ(5, room.cursor);
    // The body goes to the origin, which is still over the icons, while worldMatrix is moved to x
    // 8. Losing the target therefore shows that the search goes by worldMatrix.
    held.physics->setTransform(matrix3d());
    matrix3d away;
    away.m41 = 8.0f;
    held.worldMatrix = away;
    GrabEntity::updateHeld(1.0f, floorZ);
    EXPECT_EQ(nullptr, GrabEntity::state.hoverTarget);
    EXPECT_FALSE(high.selected);
    EXPECT_EQ(1, room.cursor);
}

TEST_F(QVEntityPhysics, APinnedObjectsShadowFollowsItsWallsFacing)
{
    Tile& tile = add(vec3d(0, 0, 2));
    tile.pinnedSide = 4;
    struct Case
    {
        vec3d light;
        bool shadow;
    };
    // Side 4 has the axis (0, 0, 1), and the light has to run against it. The limit lies just
    // beyond -0.015: that value casts no shadow, -0.016 does, and light along the wall gives 0 and
    // so none.
    const Case cases[] = {{vec3d(0, 0, -1), true},     {vec3d(0, 0, -0.016f), true}, {vec3d(0, 0, -0.015f), false},
                          {vec3d(0, 0, 1), false},     {vec3d(1, 0, 0), false},       {vec3d(0, 0, -0.5f), true}};
    for (const Case& c : cases) {
        tile.updateShadow(true, c.light);
        EXPECT_EQ(c.shadow, tile.hasShadow()) << c.light.z;
    }
    // Unpinned the wanted flag decides; hidden never casts.
    tile.pinnedSide = -1;
    // The same light that gave the pinned tile no shadow, so the difference comes from the pin.
    tile.updateShadow(true, vec3d(0, 0, 1));
    EXPECT_TRUE(tile.hasShadow());
    tile.hidden = 1;
    tile.updateShadow(true, vec3d(0, 0, 1));
    EXPECT_FALSE(tile.hasShadow());
}

TEST(QVEntity, NextObjectNumberCountsAndTurnsOverAt9999)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\QuorvelObjectNumberTest", &key));
    // RegCreateKeyW opens a key that already exists. A value left by an interrupted run would make
    // the first number something other than 0.
    RegDeleteValueW(key, L"WPID");
    auto stored = [&]() {
        // The start value shows a failed query: a missing value comes back as 65535 and cannot
        // pass for a stored 0.
        DWORD value = 0xFFFFu, size = sizeof value;
        RegQueryValueExW(key, L"WPID", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return int(value);
    };
    EXPECT_EQ(0, QVEntity::nextObjectNumber(key, L"WPID")) << "missing reads as 0";
    EXPECT_EQ(1, stored());
    EXPECT_EQ(1, QVEntity::nextObjectNumber(key, L"WPID"));
    const DWORD high = 9999;
    RegSetValueExW(key, L"WPID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&high), sizeof high);
    // At 9999 the call gives no number but -1 and stores 0, so the caller gets a valid number
    // again from the next call. The highest number handed out is thus 9998.
    EXPECT_EQ(-1, QVEntity::nextObjectNumber(key, L"WPID"));
    EXPECT_EQ(0, stored());
    EXPECT_EQ(0, QVEntity::nextObjectNumber(key, L"WPID"));
    const DWORD last = 9998;
    RegSetValueExW(key, L"WPID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&last), sizeof last);
    EXPECT_EQ(9998, QVEntity::nextObjectNumber(key, L"WPID"));
    // The checks since the key was opened are EXPECTs, which let the test go on, so a failed one
    // does not leave the key behind.
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuorvelObjectNumberTest");
}

TEST(QVEntity, HasLinkFollowsGetLinkAndSidesHaveTheirAxes)
{
    // A tile without a scene is enough, as neither check places it or needs a body.
    Tile tile(nullptr);
    EXPECT_FALSE(tile.hasLink());
    int record = 0;
    tile.link = &record;
    EXPECT_TRUE(tile.hasLink());
    // Sides come in pairs, the even number along the positive axis and the odd one along the
    // negative. Side 6 and the -1 of an unpinned object have no axis and give the zero vector.
    const vec3d axes[] = {vec3d(1, 0, 0), vec3d(-1, 0, 0), vec3d(0, 1, 0), vec3d(0, -1, 0),
                          vec3d(0, 0, 1), vec3d(0, 0, -1), vec3d(0, 0, 0), vec3d(0, 0, 0)};
    const int sides[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i) {
        const vec3d a = QVEntity::axisOfSide(sides[i]);
        // Compared exactly, since the components are whole numbers and not results of a
        // calculation.
        EXPECT_TRUE(a.x == axes[i].x && a.y == axes[i].y && a.z == axes[i].z) << sides[i];
    }
}

} // namespace
