// Rigid bodies of placed decorations: first poses by placement mode, scale steps, mouse
// scaling, recovery of a body beyond the room's range.
#include "PlacedFixture.h"

#include "core/Timer.h"
#include "scene/Physics.h"

#include <cmath>
#include <string>

#include <wchar.h>

namespace {

// Reads the position from the rigid body itself, so a test sees where the physics side holds the
// object. Row 4 of the matrix is its translation, m41 to m43, the same fields the stored pose
// below fills in.
vec3d bodyPosition(Decoration* decoration)
{
    matrix3d m;
    decoration->getBody()->getTransform(m);
    return m.getRow(4);
}

// Lives at namespace scope because readFakeCursor is handed over as a plain function pointer and
// can carry no state of its own. A test moves the cursor by assigning here between frames.
POINT fakeCursor{0, 0};
// Has the signature and calling convention of GetCursorPos, so that it can take that function's
// place in BaseEntity::cursorPosition.
BOOL WINAPI readFakeCursor(POINT* point)
{
    *point = fakeCursor;
    return TRUE;
}

} // namespace

TEST_F(PlacedTest, EachPlacementModePutsTheBodyAtItsFirstPose)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    BaseEntityData stored;
    stored.matrix.setRotationZ(30.0f);
    stored.matrix.m41 = 1.25f;
    stored.matrix.m42 = -2.0f;
    stored.matrix.m43 = 7.5f;

    const bbox3d& box = roomBox();
    struct Case {
        int mode;
        // Null places the object without a stored pose. Mode 4 is tried both ways: with data it
        // lands at 1.25, -2.0, 7.5, without data at the origin.
        BaseEntityData* data;
        // An axis is checked only where the table fixes a value for it. Mode 1 leaves z open and
        // mode 5 leaves x and y open, and the 0.0f in those columns is just filler.
        bool checkX, checkY, checkZ;
        float x, y, z;
    };
    // Placed ahead of the table because the rows for modes 5, 6 and 7 need the height offset of a
    // built object. It is used again further down as the mode 4 object without data.
    Decoration* probe = place(file, 4, nullptr);
    ASSERT_NE(nullptr, probe);
    const float h = probe->getHeightOffset();
    const Case cases[] = {
        {1, nullptr, true, true, false, box.max.x - 0.3f, box.max.y - 0.3f, 0.0f},
        {4, &stored, true, true, true, 1.25f, -2.0f, 7.5f},
        {4, nullptr, true, true, true, 0.0f, 0.0f, 0.0f},
        {5, nullptr, false, false, true, 0.0f, 0.0f, box.max.z - 1.0f - h},
        {6, nullptr, true, true, true, -0.75f, box.max.y - h - 0.03f, 6.2f},
        {7, nullptr, true, true, true, 0.75f, box.max.y - h - 0.03f, 6.2f},
    };
    for (const Case& c : cases) {
        Decoration* decoration = place(file, c.mode, c.data);
        ASSERT_NE(nullptr, decoration) << c.mode;
        const vec3d p = bodyPosition(decoration);
        if (c.checkX) {
            EXPECT_NEAR(c.x, p.x, 1e-4f) << "mode " << c.mode;
        }
        if (c.checkY) {
            EXPECT_NEAR(c.y, p.y, 1e-4f) << "mode " << c.mode;
        }
        if (c.checkZ) {
            EXPECT_NEAR(c.z, p.z, 1e-4f) << "mode " << c.mode;
        }
    }
    // Mode 4 keeps the stored matrix whole; without data it stays the identity, the package's
    // placement matrix not applied.
    matrix3d m;
    Decoration* storedPose = place(file, 4, &stored);
    storedPose->getBody()->getTransform(m);
    // The 30 degree turn gives m11 about 0.866 and m12 a magnitude of 0.5, so a pose that kept
    // only the translation would fail here.
    EXPECT_NEAR(stored.matrix.m11, m.m11, 1e-4f);
    EXPECT_NEAR(stored.matrix.m12, m.m12, 1e-4f);
    probe->getBody()->getTransform(m);
    // A rotation whose three diagonal elements are all 1 can only be the identity, so the other
    // elements need no check.
    EXPECT_NEAR(1.0f, m.m11, 1e-5f);
    EXPECT_NEAR(1.0f, m.m22, 1e-5f);
    EXPECT_NEAR(1.0f, m.m33, 1e-5f);
    // Mode 6 turns the object -90 degrees about x before the package's matrix.
    Decoration* wall = place(file, 6);
    wall->getBody()->getTransform(m);
    matrix3d turn, expected;
    turn.setRotationX(-90.0f);
    // The order of the factors matters, since rotations do not commute: the turn comes first, then
    // the package's orientation. For an unrotated package m22 would be 0 and m23 and m32 would be
    // 1 in magnitude, far from the identity a missing turn would leave.
    expected.multiplyRotation(turn, file->getOrientation());
    EXPECT_NEAR(expected.m22, m.m22, 1e-4f);
    EXPECT_NEAR(expected.m23, m.m23, 1e-4f);
    EXPECT_NEAR(expected.m32, m.m32, 1e-4f);
}

// One step multiplies or divides the scale by 1.3, and it is refused when the result would pass a
// limit. From 1.0 both directions are open: 1.3 stays under 1.73, and 1 / 1.3, about 0.77, stays
// above 0.5. A wallpaper at 2.9 would reach 3.77 and may grow, while at 3.0 it would reach 3.9 and
// may not.
TEST_F(PlacedTest, ScaleStepsStopAtTheLimits)
{
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, decoration);
    struct Case {
        float scale;
        bool wallpaper;
        bool canGrow, canShrink;
    };
    const Case cases[] = {
        {1.5f, false, false, true},  // 1.95 > 1.73
        {0.6f, false, true, false},  // 0.46 < 0.5
        {1.0f, false, true, true},
        {2.9f, true, true, true},    // a wallpaper grows to 3.8
        {3.0f, true, false, true},
    };
    for (const Case& c : cases) {
        // The function is added once and stays on the decoration, which all cases share. The
        // wallpaper rows therefore have to come last in the table, or the ordinary limit of 1.73
        // would no longer apply to the rows after them.
        if (c.wallpaper && !decoration->hasFunction(0x10))
            decoration->getFunctions().add(0x10, nullptr);
        decoration->setScale(c.scale);
        EXPECT_EQ(c.canGrow, decoration->canGrow()) << c.scale;
        EXPECT_EQ(c.canShrink, decoration->canShrink()) << c.scale;
        // Both starts are tried with no frame in between, so the scale is still the case's own
        // when startShrink answers. A growth just begun must not change that answer.
        EXPECT_EQ(c.canGrow, decoration->startGrow()) << c.scale;
        EXPECT_EQ(c.canShrink, decoration->startShrink()) << c.scale;
    }
}

TEST_F(PlacedTest, GrowingOvershootsThenEndsExactlyOnTheTarget)
{
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, decoration);
    ASSERT_TRUE(decoration->startGrow());
    float largest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        // The qualified name calls the base class's version directly, whatever Decoration may
        // override, so only the scale and range handling of BaseEntity is driven here.
        decoration->BaseEntity::frameUpdate();
        largest = std::fmax(largest, decoration->getScale());
    }
    // The peak has to be collected during the loop, because the overshoot is gone by the last
    // frame. The final scale is compared to within rounding, so an animation that merely came
    // close to 1.3 would fail.
    EXPECT_GT(largest, 1.3f);
    EXPECT_FLOAT_EQ(1.3f, decoration->getScale());
    // The step is over: no more animation.
    decoration->BaseEntity::frameUpdate();
    EXPECT_FLOAT_EQ(1.3f, decoration->getScale());
}

TEST_F(PlacedTest, MouseScalingFollowsTheCursorWithinTheLimits)
{
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, decoration);
    // The hook is static and outlives the test, so it is put back at the end. The only fatal
    // assertion stands before this line, which means no early return can leave the fake in place.
    BaseEntity::cursorPosition = readFakeCursor;
    // The cursor must be at its starting point before the drag begins, because the change of scale
    // is measured from there. Moving 20 to the right and 10 up adds 30 pixels, and at 0.01 a pixel
    // the scale goes from 1.0 to 1.3.
    fakeCursor = POINT{400, 300};
    decoration->setDragStart(true);
    fakeCursor = POINT{420, 290}; // right and up: +0.3
    decoration->BaseEntity::frameUpdate();
    EXPECT_NEAR(1.3f, decoration->getScale(), 1e-5f);
    fakeCursor = POINT{420, 600}; // far down: stops at 0.5
    decoration->BaseEntity::frameUpdate();
    EXPECT_FLOAT_EQ(0.5f, decoration->getScale());
    fakeCursor = POINT{1400, 0}; // far right and up: stops at 1.73
    decoration->BaseEntity::frameUpdate();
    EXPECT_FLOAT_EQ(1.73f, decoration->getScale());
    decoration->setDragStart(false);
    // Far left and down would pull the scale to 0.5 if the drag were still active, so an unchanged
    // 1.73 shows that it has ended.
    fakeCursor = POINT{0, 900};
    decoration->BaseEntity::frameUpdate();
    EXPECT_FLOAT_EQ(1.73f, decoration->getScale());
    BaseEntity::cursorPosition = GetCursorPos;
}

TEST_F(PlacedTest, ABodyBeyondTheRangeIsPlacedAgainInsideTheRoom)
{
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, decoration);
    matrix3d m;
    decoration->getBody()->getTransform(m);
    m.m43 = 10.5f;
    decoration->getBody()->setTransform(m);
    // The body was moved directly and no simulation step runs here, so the new pose is carried
    // over by this forced sync before isOutsideRange is asked.
    decoration->getBody()->forceSync = 1;
    decoration->getBody()->syncFromBody();
    EXPECT_TRUE(decoration->isOutsideRange());
    // A single frame has to notice the stray body and place it again. Only z is compared with the
    // room, as z is the axis it was pushed out along.
    decoration->BaseEntity::frameUpdate();
    const vec3d p = bodyPosition(decoration);
    EXPECT_LT(p.z, roomBox().max.z);
    EXPECT_GT(p.z, roomBox().min.z);
    EXPECT_FALSE(decoration->isOutsideRange());
}

TEST_F(PlacedTest, ShapesScaleWithTheObjectButCylindersStay)
{
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, decoration);
    decoration->setScale(1.5f);
    struct Case {
        int kind;
        float size, diameter, offset;
    };
    // With a scale of 1.5, kind 0 scales its size from 2 to 3, kind 1 its diameter from 2 to 3,
    // and both move their offset from 1 to 1.5. Kind 2, the cylinder, keeps all three values. The
    // measure a kind does not use has to come back unchanged as well.
    const Case cases[] = {{0, 3.0f, 2.0f, 1.5f}, {1, 2.0f, 3.0f, 1.5f}, {2, 2.0f, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        // Filled afresh for each case because adjust changes the values in place; reusing them
        // would scale an already scaled shape.
        EntityManager::CollisionBody::GeometryValues v{};
        v.size.set(2.0f, 2.0f, 2.0f);
        v.diameter = 2.0f;
        v.position.set(1.0f, 1.0f, 1.0f);
        decoration->adjust(c.kind, v);
        EXPECT_FLOAT_EQ(c.size, v.size.x) << c.kind;
        EXPECT_FLOAT_EQ(c.size, v.size.z) << c.kind;
        EXPECT_FLOAT_EQ(c.diameter, v.diameter) << c.kind;
        EXPECT_FLOAT_EQ(c.offset, v.position.y) << c.kind;
    }
}

// The default icon, pile and recycle-bin packages come to rest as they were placed, each alone
// in the room: the card and the pile lying flat in a floor cell, the basket upright in its
// corner, asleep.
TEST_F(PlacedTest, DefaultPackagesRestTheWayTheyArePlaced)
{
    struct Case {
        const wchar_t* name;
        int category, mode;
        // Height of the body's box along the room's up axis.
        float height;
    };
    const Case cases[] = {
        {L"DefFile", DecoManager::categorySysFile, 0, 0.04f},
        // The board and its paper sheets.
        {L"DefPile", DecoManager::categorySysPile, 0, 0.09f},
        {L"ClassicBasket", DecoManager::categorySysRecycleBin, 1, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        Decoration* decoration = place(package(c.name, c.category), c.mode);
        ASSERT_NE(nullptr, decoration);
        // Has to last long enough for the body to settle and fall asleep, which is asserted below.
        run(35 * 8);
        const bbox3d& box = decoration->worldBox;
        EXPECT_NEAR(c.height, box.max.z - box.min.z, 0.01f);
        // The up axis points towards smaller z, so the floor is the room's max.z and the underside
        // of an object is its own max.z.
        EXPECT_NEAR(roomBox().max.z, box.max.z, 0.02f) << "on the floor";
        EXPECT_TRUE(decoration->getBody()->getKitBody()->isSleeping());
        // Clears the room for the next package, which could otherwise come to rest against this
        // one.
        decoration->remove();
    }
}
