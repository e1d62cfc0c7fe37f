// Picking through the pick target and the visibility test of points, for a camera at the origin
// looking along +z.
#include "RenderViewFixture.h"

#include "render/RenderTexture.h"

#include <algorithm>
#include <vector>

namespace {

// Each entity is drawn in a flat colour that serves as its identity. With alpha 0xFF none of them
// can equal 0, the answer for a place with no entity.
const uint32_t kEntityA = 0xFF000042u;
const uint32_t kEntityB = 0xFF000077u;
const uint32_t kCorner = 0xFF00AA00u;

} // namespace

class PickScene : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to leave by
        // itself before it uses the view.
        if (IsSkipped())
            return;
        // At depth 10, entity A covers -1 to 1 on both axes, entity B lies up and to the right
        // around (4, 2), and the corner quad fills the lower right from x = 3 and y = -3 outwards.
        recorder.onPickPass = []() {
            drawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 10.0f, kEntityA);
            drawQuad(3.5f, 1.5f, 4.5f, 2.5f, 10.0f, kEntityB);
            drawQuad(3.0f, -100.0f, 100.0f, -3.0f, 10.0f, kCorner);
        };
    }

    // Screen fractions of a world point through the view's camera.
    static void screenOf(const vec3d& p, float& fx, float& fy)
    {
        D3D::OccludePos point = {p, 0.0f, 0.0f, 0.0f, 0};
        // Skipping the render gives the projection alone, so no pick pass is added to the recorded
        // calls.
        view->testVisibility(&point, 1, true);
        fx = point.screenX;
        fy = point.screenY;
    }
};

TEST_F(PickScene, PickReturnsTheEntityUnderTheScreenPosition)
{
    EXPECT_EQ(kEntityA, view->pickColour(0.5f, 0.5f));
    float fx, fy;
    // The centre of entity B. Screen fractions grow to the right and downwards, so a point above
    // the axis has fy below 0.5.
    screenOf(vec3d(4.0f, 2.0f, 10.0f), fx, fy);
    EXPECT_GT(fx, 0.5f);
    EXPECT_LT(fy, 0.5f);
    EXPECT_EQ(kEntityB, view->pickColour(fx, fy));
    EXPECT_EQ(0u, view->pickColour(0.02f, 0.02f));
    // One pass for each of the three pickColour calls, and none from screenOf.
    EXPECT_EQ(3u, std::count(recorder.calls.begin(), recorder.calls.end(), std::string("renderPickPass")));
    // The pick pass leaves the view's own target bound.
    EXPECT_EQ(1, view->getTargetDepth());
}

TEST_F(PickScene, FractionOfOneReadsTheLastPixel)
{
    // A fraction of 1 times the width falls one past the last column, so the read has to be held
    // back to the last pixel, where the corner quad is.
    EXPECT_EQ(kCorner, view->pickColour(1.0f, 1.0f));
    EXPECT_EQ(0u, view->pickColour(0.0f, 0.0f));
}

TEST_F(PickScene, PickWithoutInterfaceOrPickTargetIsZero)
{
    view->setInterface(nullptr);
    EXPECT_EQ(0u, view->pickColour(0.5f, 0.5f));
    view->setInterface(&recorder);
    D3D::Device* owner = D3D::getDevice();
    RenderTexture* pick = owner->pickTarget;
    // The device's pick target is taken away for one call and put back. The check between is an
    // EXPECT, which does not leave the test, so the restore is reached.
    owner->pickTarget = nullptr;
    EXPECT_EQ(0u, view->pickColour(0.5f, 0.5f));
    owner->pickTarget = pick;
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PickScene, VisibilityHidesCoveredAndOffScreenPoints)
{
    // A point is tested along its line of sight: (1.2, -1.2, 20) crosses depth 10 at (0.6, -0.6),
    // inside entity A, while (-3, 2, 12) crosses it at (-2.5, 1.67), outside both entities.
    D3D::OccludePos points[] = {
        {vec3d(0.0f, 0.0f, 5.0f), 0, 0, 0, 0},     // in front of entity A
        {vec3d(1.2f, -1.2f, 20.0f), 0, 0, 0, 0},   // behind entity A, beside the first point
        {vec3d(100.0f, 0.0f, 10.0f), 0, 0, 0, 0},  // off screen
        {vec3d(0.0f, 0.0f, -1.5f), 0, 0, 0, 0},    // behind the eye
        {vec3d(-3.0f, 2.0f, 12.0f), 0, 0, 0, 0},   // beside every entity
    };
    view->testVisibility(points, 5, false);
    EXPECT_EQ(0, points[0].hidden);
    EXPECT_EQ(1, points[1].hidden);
    EXPECT_EQ(1, points[2].hidden);
    EXPECT_EQ(1, points[3].hidden);
    EXPECT_EQ(0, points[4].hidden);
    EXPECT_NEAR(0.5f, points[0].screenX, 1e-4f);
    EXPECT_NEAR(0.5f, points[0].screenY, 1e-4f);
    EXPECT_NEAR(0.2f, points[0].depth, 1e-4f);
    // Five points share a single pick pass.
    EXPECT_EQ(1, std::count(recorder.calls.begin(), recorder.calls.end(), std::string("renderPickPass")));
}

TEST_F(PickScene, VisibilityWithSkipRenderUsesOnlyProjectionAndRays)
{
    // The first point lies straight behind entity A, yet counts as visible: without the pick pass
    // nothing can cover it. The second is behind the eye, which the projection alone can tell.
    D3D::OccludePos points[] = {
        {vec3d(0.0f, 0.0f, 20.0f), 0, 0, 0, 0},
        {vec3d(0.0f, 0.0f, -1.5f), 0, 0, 0, 0},
    };
    view->testVisibility(points, 2, true);
    EXPECT_EQ(0, points[0].hidden);
    EXPECT_EQ(1, points[1].hidden);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PickScene, SinglePointNarrowsTheFrustumOnlyDuringThePickPass)
{
    const ViewFrustrum before = view->camera.worldFrustum;
    bool eyeLineInside = false;
    bool wideSideOutside = false;
    recorder.onPickPass = [&]() {
        const ViewFrustrum& narrow = view->camera.worldFrustum;
        vec3d onLine(0.0f, 0.0f, 15.0f);
        vec3d aside(1.0f, 0.0f, 15.0f);
        // Set to true only inside the pass, so the test also fails if the pass does not run.
        eyeLineInside = true;
        for (int i = 2; i < 6; ++i)
            eyeLineInside = eyeLineInside && narrow.planes[i].distanceTo(onLine) >= 0.0f;
        // Being behind one of the planes 2 to 5 is enough to be outside, whereas being inside
        // needs all four at a distance of zero or more.
        for (int i = 2; i < 6; ++i)
            wideSideOutside = wideSideOutside || narrow.planes[i].distanceTo(aside) < 0.0f;
    };
    D3D::OccludePos point = {vec3d(0.0f, 0.0f, 5.0f), 0, 0, 0, 0};
    view->testVisibility(&point, 1, false);
    EXPECT_TRUE(eyeLineInside);
    EXPECT_TRUE(wideSideOutside);
    // Compared exactly: the wide frustum has to come back as it was, not be worked out again with
    // rounding.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(before.planes[i].normal.x, view->camera.worldFrustum.planes[i].normal.x);
        EXPECT_EQ(before.planes[i].distance, view->camera.worldFrustum.planes[i].distance);
    }
}

TEST_F(PickScene, SeveralPointsNarrowTheFrustumToTheirScreenRectangleDuringThePickPass)
{
    const ViewFrustrum before = view->camera.worldFrustum;
    auto inside = [](const ViewFrustrum& frustum, const vec3d& p) {
        for (int i = 2; i < 6; ++i)
            if (frustum.planes[i].distanceTo(p) < 0.0f)
                return false;
        return true;
    };
    struct Case
    {
        const char* name;
        std::vector<vec3d> points;
        // World points whose lines of sight must stay inside, and ones that must fall outside.
        std::vector<vec3d> kept, cut;
    };
    // In the first case the points span x from -1 to 2 and y from 0 to 1 at depth 10; (-1, 1) is a
    // corner of that rectangle, and each cut point lies beyond a different side. In the second,
    // only (1, -1, 10) counts, and (5, -5, 50) lies on its line of sight.
    const Case cases[] = {
        {"two points apart",
         {vec3d(-1.0f, 0.0f, 10.0f), vec3d(2.0f, 1.0f, 10.0f)},
         {vec3d(-1.0f, 0.0f, 30.0f), vec3d(2.0f, 1.0f, 30.0f), vec3d(0.5f, 0.5f, 10.0f), vec3d(-1.0f, 1.0f, 10.0f)},
         {vec3d(-3.0f, 0.0f, 10.0f), vec3d(4.0f, 1.0f, 10.0f), vec3d(0.0f, 3.0f, 10.0f), vec3d(0.0f, -2.0f, 10.0f)}},
        // Four points: the view's late answers are kept by the number of points, and other
        // tests here ask for three.
        {"one in view, two behind the eye and one off screen",
         {vec3d(1.0f, -1.0f, 10.0f), vec3d(0.0f, 0.0f, -1.5f), vec3d(100.0f, 0.0f, 10.0f), vec3d(3.0f, 3.0f, -4.0f)},
         {vec3d(5.0f, -5.0f, 50.0f)},
         {vec3d(0.0f, 0.0f, 10.0f), vec3d(3.0f, -1.0f, 10.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<D3D::OccludePos> points;
        for (const vec3d& p : c.points)
            points.push_back({p, 0, 0, 0, 0});
        std::vector<int> kept, cut;
        recorder.onPickPass = [&]() {
            for (const vec3d& p : c.kept)
                kept.push_back(inside(view->camera.worldFrustum, p));
            for (const vec3d& p : c.cut)
                cut.push_back(inside(view->camera.worldFrustum, p));
        };
        view->testVisibility(points.data(), int(points.size()), false);
        // The lengths matter too: the callback appends one answer per point, so a pass that did
        // not run, or ran twice, would differ.
        EXPECT_EQ(std::vector<int>(c.kept.size(), 1), kept);
        EXPECT_EQ(std::vector<int>(c.cut.size(), 0), cut);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(before.planes[i].normal.x, view->camera.worldFrustum.planes[i].normal.x);
            EXPECT_EQ(before.planes[i].distance, view->camera.worldFrustum.planes[i].distance);
        }
    }
}

TEST_F(PickScene, VisibilityAnswersAFewTestsLateAndFollowsTheScene)
{
    // Three points: before entity A, behind entity B, and beside everything.
    auto test = [&](int32_t hidden[3]) {
        // The point (8, 4, 20) crosses depth 10 at (4, 2), the centre of entity B, so its answer
        // depends on that entity alone.
        D3D::OccludePos points[] = {
            {vec3d(0.0f, 0.0f, 5.0f), 0, 0, 0, 0},
            {vec3d(8.0f, 4.0f, 20.0f), 0, 0, 0, 0},
            {vec3d(-3.0f, 2.0f, 12.0f), 0, 0, 0, 0},
        };
        view->testVisibility(points, 3, false);
        for (int i = 0; i < 3; ++i)
            hidden[i] = points[i].hidden;
    };
    int32_t hidden[3];
    // The first test of three points answers at once.
    test(hidden);
    EXPECT_EQ(0, hidden[0]);
    EXPECT_EQ(1, hidden[1]);
    EXPECT_EQ(0, hidden[2]);

    // Entity B gone: within a ring of tests the point behind it shows, and stays shown.
    recorder.onPickPass = []() { drawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 10.0f, kEntityA); };
    // An answer may come from a pass of some tests ago, so one test more than the ring holds is
    // made before the new scene is expected to show.
    for (int i = 0; i <= D3D::PickReadBack::kRingSize; ++i)
        test(hidden);
    EXPECT_EQ(0, hidden[1]);
    // More tests than one make sure that no older answer comes back out of the ring.
    for (int i = 0; i < 5; ++i) {
        test(hidden);
        EXPECT_EQ(0, hidden[0]);
        EXPECT_EQ(0, hidden[1]);
        EXPECT_EQ(0, hidden[2]);
    }

    // Entity A drawn over the whole view: every point goes hidden within a ring of tests.
    recorder.onPickPass = []() { drawQuad(-100.0f, -100.0f, 100.0f, 100.0f, 4.0f, kEntityA); };
    for (int i = 0; i <= D3D::PickReadBack::kRingSize; ++i)
        test(hidden);
    EXPECT_EQ(1, hidden[0]);
    EXPECT_EQ(1, hidden[1]);
    EXPECT_EQ(1, hidden[2]);
}
