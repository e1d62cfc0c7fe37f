// The editor's handles: axis geometry, hit tests and the highlight rule, the screen-step drags
// of the move, scale and rotation handles, the ring mesh, and the drawn colours.
#include "EditorTargets.h"

#include "OffscreenTarget.h"
#include "RenderViewFixture.h"

#include "core/Resolution.h"
#include "platform/UserInput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the editor's handles in two ways. The plain tests pass hand-made rays to the geometry,
// hit test and ring code without a view. The tests on the Handles fixture place the view's camera
// with lookFrom, then feed mouse movement to a drag or draw into an offscreen frame and compare
// colours at projected points. A handle works on the target given to setTarget; a hit test or the
// test itself picks the axis, and a drag then changes the target.
const vec3d kAlongZ(0, 0, 1);

// The tolerance holds for each coordinate separately, not for the distance between the points.
void expectNear(const vec3d& expected, const vec3d& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

class Handles : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        lookFrom(vec3d(0, 0, -10), vec3d(0, 0, 0));
    }
    void TearDown() override
    {
        // The movement is shared input, so a value left here would reach the drags of later tests.
        getUserInput().mouseMovement.set(0, 0);
        RenderViewFixture::TearDown();
    }

    // Points the view's camera from position to at and makes the view current. The two points must
    // differ, since their difference is normalized, and the line between them must not be
    // vertical, since y is the up direction.
    void lookFrom(const vec3d& position, const vec3d& at)
    {
        Camera& camera = view->camera;
        camera.position = position;
        vec3d direction;
        vec3d::minus(direction, at, position).normalize();
        camera.setOrientation(&direction, vec3d(0, 1, 0));
        camera.update();
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        // The projection takes the back buffer's size, so it has to be set after the view exists.
        camera.updateProjection(Resolution(static_cast<int>(p.BackBufferWidth), static_cast<int>(p.BackBufferHeight)));
        view->makeCurrent();
    }
};

// Supplies the box that drawSelection brackets.
class Box : public Editor::Object
{
public:
    void getBox(OrientedBox& out) override { out = box; }
    OrientedBox box;
};

} // namespace

TEST(MoveHandle, AxisLinesRunFromOneAndAHalfToTenSizesTimesTheScale)
{
    Editor::Justification handle;
    MoveTarget target;
    target.position.set(1, 2, 3);
    handle.setTarget(&target);
    // getAxisSegment counts the axes from 0, while highlight counts them from 1 and keeps 0 for
    // none.
    const vec3d axes[3] = {vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1)};
    for (int k = 0; k < 3; ++k) {
        vec3d start, end;
        handle.getAxisSegment(k, 2.0f, start, end);
        // One size is 0.026 per unit of scale, or 0.052 at scale 2. The line starts at 1.5 * 0.052
        // = 0.078 and ends at 10 * 0.052 = 0.52 from the target's position.
        expectNear(vec3d(1 + 0.078f * axes[k].x, 2 + 0.078f * axes[k].y, 3 + 0.078f * axes[k].z), start);
        expectNear(vec3d(1 + 0.52f * axes[k].x, 2 + 0.52f * axes[k].y, 3 + 0.52f * axes[k].z), end);
    }
}

TEST(MoveHandle, HitTestsAndHighlightChangesOnlyThroughNone)
{
    Editor::Justification handle;
    MoveTarget target;
    handle.setTarget(&target);
    handle.update(1.0f);
    // At scale 1 the lines run from 0.039 to 0.26, so 0.15 lies on a line and 0.29 is past its
    // end, in the cone. The ray through the origin misses the x and y lines, which start further
    // out. The slanted ray meets x at (0.2, 0, 0) after about 1.41 and y at (0, 0.2, 0) after
    // about 1.70, so x wins.
    const struct {
        const char* name;
        vec3d origin, direction;
        int winner;
    } rays[] = {
        {"across x", vec3d(0.15f, 0, -10), kAlongZ, 1},
        {"across y", vec3d(0, 0.15f, -10), kAlongZ, 2},
        {"along z", vec3d(0, 0, -10), kAlongZ, 3},
        {"x cone beyond the line", vec3d(0.29f, 0, -10), kAlongZ, 1},
        {"through x and y, x ends nearer", vec3d(1.2f, -1.0f, 0), vec3d(-0.70710678f, 0.70710678f, 0), 1},
        {"nothing", vec3d(0.5f, 0.5f, -10), kAlongZ, 0},
    };
    for (const auto& r : rays) {
        SCOPED_TRACE(r.name);
        // An axis is taken only when none is highlighted, so the previous row's winner has to be
        // cleared.
        handle.highlight = 0;
        EXPECT_EQ(r.winner != 0, handle.hitTest(r.origin, r.direction, 1.0f));
        EXPECT_EQ(r.winner, handle.highlight);
    }
    // y hovered while x is highlighted: cleared first, then y.
    handle.highlight = 1;
    // The ray does hit y, so the result is true although no axis is highlighted afterwards. Moving
    // from one axis to another takes two hit tests.
    EXPECT_TRUE(handle.hitTest(vec3d(0, 0.15f, -10), kAlongZ, 1.0f));
    EXPECT_EQ(0, handle.highlight);
    handle.hitTest(vec3d(0, 0.15f, -10), kAlongZ, 1.0f);
    EXPECT_EQ(2, handle.highlight);
}

TEST(ScaleHandle, PointsOfAllowedAxesAreHitWithinTwoHundredthsOfTheScale)
{
    Editor::Scale handle;
    SizeTarget target;
    handle.setTarget(&target);
    // The points sit at the box's half sizes: x at 1, y at 0.5, z at 0.25. A ray hits within 0.02
    // * s, so 0.03 beside y misses at scale 1, where the limit is 0.02, and hits at scale 2, where
    // it is 0.04. The mask 5 leaves out y.
    const struct {
        const char* name;
        int axes;
        vec3d origin;
        float s;
        int winner;
    } cases[] = {
        {"x point", 7, vec3d(1, 0.01f, -10), 1.0f, 1},
        {"z point seen end-on", 7, vec3d(0, 0, -10), 1.0f, 3},
        {"y point", 7, vec3d(0.015f, 0.5f, -10), 1.0f, 2},
        {"beside y at scale 1", 7, vec3d(0.03f, 0.5f, -10), 1.0f, 0},
        {"beside y at scale 2", 7, vec3d(0.03f, 0.5f, -10), 2.0f, 2},
        {"y not scalable", 5, vec3d(0, 0.5f, -10), 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target.axes = c.axes;
        handle.highlight = 0;
        EXPECT_EQ(c.winner != 0, handle.hitTest(c.origin, kAlongZ, c.s));
        EXPECT_EQ(c.winner, handle.highlight);
    }
}

TEST_F(Handles, ScreenStepFollowsTheAxisOnScreen)
{
    // Looking along +z: x runs right and y up on screen (pixel y grows downwards).
    getUserInput().mouseMovement.set(100, 50);
    // The step is scale * 0.0009 * the pixels moved along the axis as seen on screen: 2 * 0.0009 *
    // 100 = 0.18 for x. The 50 pixels go down, against y, which gives -0.09, and reversing an axis
    // reverses the sign.
    EXPECT_NEAR(2 * 0.0009f * 100, Editor::screenStep(view, vec3d(1, 0, 0), 2.0f), 1e-4f);
    EXPECT_NEAR(2 * 0.0009f * -50, Editor::screenStep(view, vec3d(0, 1, 0), 2.0f), 1e-4f);
    EXPECT_NEAR(2 * 0.0009f * -100, Editor::screenStep(view, vec3d(-1, 0, 0), 2.0f), 1e-4f);
}

TEST_F(Handles, MoveDragShiftsTheHighlightedCoordinate)
{
    Editor::Justification handle;
    MoveTarget target;
    target.position.set(1, 2, 3);
    handle.setTarget(&target);
    handle.update(2.0f);
    // At scale 2 the x line runs from 1.078 to 1.52, so a ray at x = 1.3 picks it.
    ASSERT_TRUE(handle.hitTest(vec3d(1.3f, 2, -10), kAlongZ, 2.0f));
    ASSERT_EQ(1, handle.highlight);
    getUserInput().mouseMovement.set(100, 50);
    handle.drag(view, 2.0f);
    // The step is 0.18, as 2 * 0.0009 * 100. The 50 pixels of vertical movement have no effect
    // because they are across the x axis.
    expectNear(vec3d(1.18f, 2, 3), target.position);
}

TEST_F(Handles, ScaleDragSetsOnlyTheHighlightedSizeAndNeverBelowAThousandth)
{
    Editor::Scale handle;
    SizeTarget target;
    handle.setTarget(&target);
    getUserInput().mouseMovement.set(100, 0);
    // Taking the step from screenStep leaves only its use by the drag to be checked here.
    const float step = Editor::screenStep(view, vec3d(1, 0, 0), 1.0f);
    ASSERT_GT(step, 0.0f);
    handle.highlight = 1;
    handle.drag(view, 1.0f);
    EXPECT_NEAR(1.0f + step, target.sizes[0], 1e-6f);

    getUserInput().mouseMovement.set(-100, 0);
    // The opposite movement takes one step off and would leave 0.0005, which is below the minimum
    // of 0.001.
    target.sizes[0] = 0.0005f + step;
    handle.drag(view, 1.0f);
    EXPECT_FLOAT_EQ(0.001f, target.sizes[0]);
    // Two drags give two writes to x. The other sizes are not written at all, not even with their
    // old values.
    EXPECT_EQ(2, target.sets[0]);
    EXPECT_EQ(0, target.sets[1]);
    EXPECT_EQ(0, target.sets[2]);
}

TEST(RotationHandle, RingIsOpenWhereItCrossesTheOtherRingsPlanes)
{
    Editor::Rotation::RingMesh ring(L"ring");
    Editor::Rotation::buildRing(ring, 0.25f);
    const int triangles = ring.indexCount() / 3;
    // Keeps the loop below from passing on an empty or nearly empty mesh.
    ASSERT_GT(triangles, 40);
    float nearestX = 1.0f, nearestZ = 1.0f;
    for (int t = 0; t < triangles; ++t) {
        // lo and hi hold a triangle's extent in x (index 0) and z (index 1). They start beyond any
        // real coordinate so that the first vertex replaces them.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (int k = 0; k < 3; ++k) {
            const float* p = ring.getVertex(*ring.getIndex(3 * t + k))->position;
            const float xz[2] = {p[0], p[2]};
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::fmin(lo[a], xz[a]);
                hi[a] = std::fmax(hi[a], xz[a]);
            }
            nearestX = std::fmin(nearestX, std::fabs(p[0]));
            nearestZ = std::fmin(nearestZ, std::fabs(p[2]));
        }
        // A triangle crosses the plane if it has vertices more than 0.002 away on both sides. One
        // from x = 0 to 0.05 passes, one from -0.01 to 0.01 fails.
        EXPECT_FALSE(lo[0] < -0.002f && hi[0] > 0.002f) << "triangle " << t << " crosses x = 0";
        EXPECT_FALSE(lo[1] < -0.002f && hi[1] > 0.002f) << "triangle " << t << " crosses z = 0";
    }
    // The ring still reaches into the wedges' edges.
    EXPECT_LT(nearestX, 0.02f);
    EXPECT_LT(nearestZ, 0.02f);
}

TEST(RotationHandle, DraggingTheYRingTurnsTheStartPointOntoTheCurrentOne)
{
    Editor::Rotation handle;
    TurnTarget target;
    handle.setTarget(&target);
    handle.update(1.0f);
    // Ring y highlighted; start on its plane at +x, then drag to +z.
    handle.state = 2;
    // This ray runs straight down and meets the plane y = 0 at (1, 0, 0), the start point. The
    // next one meets it at (0, 0, 1), a quarter turn away.
    handle.beginDrag(vec3d(1, 5, 0), vec3d(0, -1, 0));
    ASSERT_EQ(Editor::Rotation::dragY, handle.state);
    handle.drag(vec3d(0, 5, 1), vec3d(0, -1, 0), 1.0f);
    EXPECT_NEAR(-90.0f, handle.angle, 1e-3f);
    expectNear(vec3d(0, -90, 0), target.angles, 1e-3f);
    matrix3d turned;
    turned.setRotationDegrees(target.angles.y, target.angles.x, target.angles.z);
    // Row 1 is the turned x axis. It has to point at +z, where the drag ended, which confirms the
    // sign of the angle.
    expectNear(vec3d(0, 0, 1), turned.getRow(1));

    // Back towards +x on the other side: the sign follows the side of the start plane.
    handle.drag(vec3d(0, 5, -1), vec3d(0, -1, 0), 1.0f);
    // The angle counts from the point of beginDrag, not from the previous drag: +x to -z is a
    // quarter turn, though the last move from +z to -z was half a turn.
    EXPECT_NEAR(90.0f, handle.angle, 1e-3f);
    expectNear(vec3d(0, 90, 0), target.angles, 1e-3f);
}

TEST(RotationHandle, HitTestFindsTheRingUnderTheRay)
{
    Editor::Rotation handle;
    TurnTarget target;
    handle.setTarget(&target);
    handle.update(1.0f);
    const vec3d diagonal(-0.70710678f, 0, -0.70710678f);
    const struct {
        const char* name;
        vec3d origin, direction;
        int ring;
    } rays[] = {
        // Through the y ring at 45 degrees in the x-z plane, past the other rings' centres.
        {"y ring", vec3d(5, 0, 5), diagonal, 2},
        // Through the z ring (x-y plane) at 45 degrees.
        {"z ring", vec3d(5, 5, 0), vec3d(-0.70710678f, -0.70710678f, 0), 3},
        {"beside every ring", vec3d(5, 2, 5), diagonal, 0},
    };
    for (const auto& r : rays) {
        SCOPED_TRACE(r.name);
        // state holds both the highlighted ring and the drag in progress, so each row starts from
        // 0.
        handle.state = 0;
        EXPECT_EQ(r.ring != 0, handle.hitTest(r.origin, r.direction, 1.0f));
        EXPECT_EQ(r.ring, handle.state);
    }
}

TEST_F(Handles, MoveHandleDrawsItsAxesInTheirColoursAndTheHighlightedOneYellow)
{
    // The camera stands off all three axes, so none of them is seen end-on.
    lookFrom(vec3d(0.3f, 0.4f, -1.0f), vec3d(0.1f, 0.1f, 0.1f));
    Editor::Justification handle;
    MoveTarget target;
    handle.setTarget(&target);
    handle.update(1.0f);
    handle.highlight = 1;
    OffscreenTarget frame(view, 128, 0xFF000000u);
    ASSERT_TRUE(frame.draw([&] { handle.draw(false, 1.0f); }));
    // The points lie about halfway along the lines, which run from 0.039 to 0.26 at scale 1. x is
    // expected yellow because it is the highlighted axis.
    const struct {
        vec3d point;
        uint32_t colour;
    } expected[] = {
        {vec3d(0.15f, 0, 0), 0xFFFFFF00u},
        {vec3d(0, 0.15f, 0), 0xFF00FF00u},
        {vec3d(0, 0, 0.15f), 0xFF0000FFu},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(frame.colourNear(e.point, e.colour)) << std::hex << e.colour;
}

TEST_F(Handles, AxisCrossIsDarkRedGreenAndBlueOverTheGrid)
{
    lookFrom(vec3d(0.3f, 0.4f, -1.0f), vec3d(0.1f, 0.1f, 0.1f));
    Editor::Axis axis(1.0f);
    OffscreenTarget frame(view, 128, 0xFF000000u);
    ASSERT_TRUE(frame.draw([&] { axis.draw(); }));
    // Axes 6 x 0.04 long.
    EXPECT_TRUE(frame.colourNear(vec3d(0.12f, 0, 0), 0xFF7F0000u));
    // The axes are 0.24 long, so 0.12 is the middle of each.
    EXPECT_TRUE(frame.colourNear(vec3d(0, 0.12f, 0), 0xFF007F00u));
    EXPECT_TRUE(frame.colourNear(vec3d(0, 0, 0.12f), 0xFF00007Fu));

    // Grid lines every 0.05 in the x-z plane, every tenth darker; seen from close above, between
    // two lines along z.
    lookFrom(vec3d(-0.4f, 0.6f, 0.2f), vec3d(-0.4f, 0, 0.5f));
    OffscreenTarget close(view, 128, 0xFF000000u);
    ASSERT_TRUE(close.draw([&] { axis.draw(); }));
    // z = 0.5 is the tenth line from the centre and so a darker one, while z = 0.45 is the ninth.
    // x = -0.425 lies midway between two lines along z, so neither of them affects the samples.
    EXPECT_TRUE(close.colourNear(vec3d(-0.425f, 0, 0.5f), 0xFF333333u));
    EXPECT_TRUE(close.colourNear(vec3d(-0.425f, 0, 0.45f), 0xFF7F7F7Fu));
    // Midway between lines in both directions the background has to show, so one exact pixel is
    // read.
    EXPECT_EQ(0xFF000000u, close.pixelAt(vec3d(-0.425f, 0, 0.475f)));
}

TEST_F(Handles, SelectedObjectsShowRedCornerBrackets)
{
    Box object;
    object.box.center.set(0, 0, 5);
    // The box reaches from -1 to 1 in x and y and from 4 to 6 in z. With the gap of 0.06 the near
    // corner is at 1.06, 1.06 and 3.94, and the sample at x = 0.91 is 0.15 further in, half of t.
    object.box.half1 = object.box.half2 = object.box.half3 = 1.0f;
    for (int selected : {0, 1}) {
        SCOPED_TRACE(selected);
        object.selected = selected;
        OffscreenTarget frame(view, 128, 0xFF000000u);
        ASSERT_TRUE(frame.draw([&] { object.drawSelection(); }));
        // t = 0.3, g = 0.06: the bracket at corner (+, +, -) runs from (1.06, 1.06, 3.94) towards -x.
        EXPECT_EQ(selected != 0, frame.colourNear(vec3d(0.91f, 1.06f, 3.94f), 0xFFFF0000u));
        // Holds for both passes: the brackets stay at the corners and leave the middle of the box
        // empty.
        EXPECT_EQ(0xFF000000u, frame.pixelAt(vec3d(0, 0, 5)));
    }
}
