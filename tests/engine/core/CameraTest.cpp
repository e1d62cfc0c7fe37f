// Camera projection, axes, frustums and transitions; view size; view light.
#include "core/BoundingBox.h"
#include "core/Camera.h"
#include "core/DirectionalLight.h"
#include "core/Resolution.h"
#include "core/Timer.h"

#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

// Compares without tolerance, for places where the camera must land on the goal exactly and not
// merely close to it.
bool sameVec(const vec3d& a, const vec3d& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Pins the published animation time factor for one test.
class CameraTransition : public ::testing::Test {
protected:
    // Timer::frameFactor is shared by the whole program, so its value is saved before it is set to
    // 1. With that factor, a speed of 0.25 moves the progress by 0.25 a frame.
    void SetUp() override
    {
        savedFactor = Timer::frameFactor.load();
        Timer::frameFactor = 1.0f;
        camera.position.set(0, 0, -10);
        camera.updateProjection(Resolution(800, 600));
        camera.update();
        target.m41 = 5.0f;  // the goal's frame: world axes at (5, 0, 0)
    }
    // Runs after failed assertions too, so a failing transition test does not leave its factor to
    // the tests that follow.
    void TearDown() override { Timer::frameFactor = savedFactor; }

    float savedFactor = 1.0f;
    Camera camera;
    matrix3d target;
    // Added to the target's position (5, 0, 0), these offsets give the goal (5, 2, -4) used below.
    const vec3d offsets{ 0.0f, 2.0f, -4.0f };
    const vec3d pivot{ 0.0f, 0.0f, 0.0f };
    const vec3d extra{ 0.0f, 0.0f, 0.0f };
};

}

TEST(Camera, DefaultProjectionForAnEightHundredBySixHundredView)
{
    Camera camera;
    camera.updateProjection(Resolution(800, 600));
    EXPECT_NEAR(1.4281480f, camera.projection.m22, 1e-5f);
    // The horizontal scale is the vertical one divided by the aspect: 1.428148 / (800 / 600) =
    // 1.071111.
    EXPECT_NEAR(1.0711110f, camera.projection.m11, 1e-5f);
    // The left-handed Direct3D form far / (far - near), with near 0.5 and far 3762. The next line
    // checks m43 as -near times this.
    EXPECT_FLOAT_EQ(3762.0f / 3761.5f, camera.projection.m33);
    EXPECT_FLOAT_EQ(-0.5f * camera.projection.m33, camera.projection.m43);
    EXPECT_EQ(1.0f, camera.projection.m34);
    EXPECT_EQ(0.0f, camera.projection.m44);
    // As the far plane moves to infinity, far / (far - near) tends to 1. The other two terms
    // compared are shared with the normal projection.
    EXPECT_EQ(1.0f, camera.farFreeProjection.m33);
    EXPECT_EQ(camera.projection.m43, camera.farFreeProjection.m43);
    EXPECT_EQ(camera.projection.m11, camera.farFreeProjection.m11);
    EXPECT_EQ(6, camera.worldFrustum.count);
    // updateProjection alone leaves the local frustum without planes. In the next test the camera
    // is also oriented and updated, and the local frustum then tells points apart.
    EXPECT_EQ(0, camera.localFrustum.count);
    EXPECT_NEAR(3762.0f, -camera.worldFrustum.planes[1].distance, 5.0f);
}

TEST(Camera, UpdateMovesViewAndFrustumsWithThePosition)
{
    Camera camera;
    camera.position.set(100.0f, 5.0f, -50.0f);
    camera.updateProjection(Resolution(800, 600));
    vec3d direction(1.0f, 0.0f, 0.0f);
    camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
    camera.update();

    expectVecNear(vec3d(1, 0, 0), camera.forward, 1e-6f);
    expectVecNear(vec3d(0, 1, 0), camera.up, 1e-6f);
    // Right is up x forward in a left-handed system: (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    expectVecNear(vec3d(0, 0, -1), camera.right, 1e-6f);
    vec3d eye;
    // The view must carry the camera's own position to the origin, which checks its translation as
    // well as its rotation.
    expectVecNear(vec3d(), vec3d::transform(eye, camera.position, camera.view), 1e-4f);

    // The planes face inwards, so one negative distance puts the point outside. A frustum with no
    // planes would accept every point, which is why the checks below also need points that are
    // rejected.
    auto inside = [](const ViewFrustrum& f, const vec3d& p) {
        for (int i = 0; i < f.count; ++i)
            if (f.planes[i].distanceTo(p) < 0.0f)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(camera.worldFrustum, vec3d(200.0f, 5.0f, -50.0f)));
    // This point lies behind the camera, which stands at x = 100 and looks along +x; the next one
    // lies straight to its side.
    EXPECT_FALSE(inside(camera.worldFrustum, vec3d(0.0f, 5.0f, -50.0f)));
    EXPECT_FALSE(inside(camera.worldFrustum, vec3d(100.0f, 5.0f, 50.0f)));
    // The local frustum has the same orientation at the origin.
    EXPECT_TRUE(inside(camera.localFrustum, vec3d(100.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(inside(camera.localFrustum, vec3d(-100.0f, 0.0f, 0.0f)));

    bbox3d box;
    box.min.set(190.0f, 0.0f, -60.0f);
    box.max.set(210.0f, 10.0f, -40.0f);
    // Refreshes the values derived from min and max, so it has to follow the change of the corners
    // and come before testBox. The box lies 90 to 110 units ahead and reaches 10 to either side,
    // where the view is about 84 wide each way.
    box.updateCenter();
    EXPECT_EQ(Relation::Inside, ViewFrustrum::testBox(box, camera.worldFrustum));
}

TEST(Camera, OrientationFromAnglesWhenNoDirection)
{
    Camera camera;
    // A marker in the translation: setOrientation may replace only the rotation, so the 3 must
    // still be there at the end.
    camera.view.m41 = 3.0f;
    camera.angleY = 90.0f;
    camera.setOrientation(nullptr, vec3d(0, 1, 0));
    matrix3d expected;
    expected.setRotation3x3Degrees(90.0f, 0.0f, 0.0f);
    EXPECT_EQ(expected.m11, camera.view.m11);
    EXPECT_EQ(expected.m13, camera.view.m13);
    EXPECT_EQ(expected.m31, camera.view.m31);
    EXPECT_EQ(3.0f, camera.view.m41);
}

TEST_F(CameraTransition, SpeedZeroKeepsTheStartPose)
{
    camera.beginTransition(offsets, target, pivot, extra);
    for (int frame = 0; frame < 3; ++frame) {
        // With speed 0 the progress never moves, yet the call keeps returning true, because the
        // transition is not finished.
        EXPECT_TRUE(camera.updateTransition(offsets, target, pivot, extra, 0.0f));
        expectVecNear(vec3d(0, 0, -10), camera.position, 1e-6f);
        expectVecNear(vec3d(0, 0, 1), camera.forward, 1e-6f);
    }
    EXPECT_EQ(0.0f, camera.transitionProgress);
}

TEST_F(CameraTransition, RunsToTheGoalAndThenReportsNothingToDo)
{
    const vec3d goal(5.0f, 2.0f, -4.0f);
    camera.beginTransition(offsets, target, pivot, extra);
    float lastDistance = vec3d::distance(camera.position, goal);
    int frames = 0;
    while (camera.updateTransition(offsets, target, pivot, extra, 0.25f)) {
        // Stops the loop if the transition never ends, so the test fails instead of hanging.
        ASSERT_LT(++frames, 10);
        float d = vec3d::distance(camera.position, goal);
        EXPECT_LE(d, lastDistance + 1e-4f);
        lastDistance = d;
    }
    // Four steps bring the progress to 1; the fifth frame reaches the goal (g = 1).
    EXPECT_EQ(5, frames);
    EXPECT_EQ(1.0f, camera.transitionProgress);
    EXPECT_TRUE(sameVec(goal, camera.position));
    expectVecNear(vec3d(0, 0, 1), camera.forward, 1e-5f);

    // Nothing to do: nothing changes.
    matrix3d view = camera.view;
    EXPECT_FALSE(camera.updateTransition(offsets, target, pivot, extra, 0.25f));
    // A bitwise comparison of the whole matrix: a call that returns false must not even recompute
    // the view with a rounding difference.
    EXPECT_EQ(0, memcmp(&view, &camera.view, sizeof view));

    // A moved goal makes the camera jump to it.
    target.m42 = 1.0f;
    // The progress is already 1, so there is no second glide: the goal's height is 1 + 2 = 3 at
    // once.
    EXPECT_TRUE(camera.updateTransition(offsets, target, pivot, extra, 0.25f));
    EXPECT_TRUE(sameVec(vec3d(5.0f, 3.0f, -4.0f), camera.position));
}

TEST_F(CameraTransition, StartPositionFollowsThePivot)
{
    camera.beginTransition(offsets, target, pivot, extra);
    // The camera began at (0, 0, -10) from the pivot at the origin; raising the pivot by 10 must
    // carry that start along.
    const vec3d movedPivot(0.0f, 10.0f, 0.0f);
    EXPECT_TRUE(camera.updateTransition(offsets, target, movedPivot, extra, 0.25f));
    // g is 0 on the first frame: the camera stands at the start offset from the moved pivot.
    expectVecNear(vec3d(0.0f, 10.0f, -10.0f), camera.position, 1e-5f);
}

TEST(Resolution, AspectIsRecomputedOnCopy)
{
    Resolution r(800, 600);
    EXPECT_FLOAT_EQ(800.0f / 600.0f, r.aspect);
    // Writing a member directly leaves the old aspect in r. The copy works it out afresh from 600
    // x 600 and gets 1, and the assignment below turns a height of 0 into an aspect of 0.
    r.width = 600;
    Resolution copy(r);
    EXPECT_EQ(1.0f, copy.aspect);
    Resolution assigned;
    assigned = Resolution(300, 0);
    EXPECT_EQ(0.0f, assigned.aspect);
}

TEST(Resolution, FromWindowReadsTheClientRectangle)
{
    Resolution r(1, 1);
    EXPECT_FALSE(r.fromWindow(nullptr));
    EXPECT_EQ(1, r.width);

    RECT frame = { 0, 0, 320, 200 };
    // Grows the rectangle by whatever frame the style needs, so the client area, which fromWindow
    // reads, comes out as 320 x 200.
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    // A session without a desktop cannot create windows; the test is then skipped, not failed.
    if (!window)
        GTEST_SKIP() << "no window station to create a window in";
    EXPECT_TRUE(r.fromWindow(window));
    DestroyWindow(window);
    EXPECT_EQ(320, r.width);
    EXPECT_EQ(200, r.height);
    EXPECT_FLOAT_EQ(1.6f, r.aspect);
}

TEST(DirectionalLight, Defaults)
{
    DirectionalLight light;
    light.direction.set(0, 1, 0);
    light.setDefaults();
    EXPECT_EQ(1.0f, light.direction.x);
    EXPECT_EQ(1.0f, light.diffuse[2]);
    EXPECT_EQ(0.6f, light.ambient[0]);
    EXPECT_EQ(1.0f, light.ambient[3]);
    EXPECT_EQ(0.7f, light.specular[1]);
}

TEST(LightTracker, ThresholdsFollowTheQuality)
{
    // Repeats the construction because the checks allow a range of thresholds and not one fixed
    // value. A quality of 10 then brings the upper limit down to a tenth.
    for (int i = 0; i < 20; ++i) {
        LightTracker tracker(1.0f);
        EXPECT_LT(tracker.directionThreshold, 5e-6f);
        EXPECT_GE(tracker.colorThreshold, 0.062f);
        EXPECT_LE(tracker.colorThreshold, 0.102f);
        EXPECT_TRUE(tracker.direction.isZero());
        EXPECT_EQ(0.0f, tracker.diffuse[3]);
    }
    LightTracker fine(10.0f);
    EXPECT_LE(fine.colorThreshold, 0.0102f);
}

TEST(LightTracker, TakesOverOnlyChangesBeyondTheThresholds)
{
    LightTracker tracker(1.0f);
    // Fixed thresholds replace the constructed ones, so the steps below fall clearly on one side
    // or the other.
    tracker.directionThreshold = 0.01f;
    tracker.colorThreshold = 0.1f;
    DirectionalLight light;
    // A new tracker has a zero direction, so the first light counts as a change and is taken over.
    EXPECT_TRUE(tracker.update(light));
    EXPECT_EQ(1.0f, tracker.direction.x);
    EXPECT_EQ(1.0f, tracker.diffuse[3]);
    EXPECT_EQ(0.6f, tracker.ambient[1]);
    EXPECT_FALSE(tracker.update(light));

    // Small moves are ignored; the specular colour is never tracked.
    light.direction.set(0.995f, 0.0998f, 0.0f);
    light.diffuse[0] = 0.95f;
    light.specular[0] = 0.0f;
    // The direction has moved by about 0.1 and is still ignored at a threshold of 0.01, so the
    // threshold is not compared with the plain length of the move. Red differs by 0.05, below 0.1.
    EXPECT_FALSE(tracker.update(light));

    light.direction.set(0.9f, 0.43589f, 0.0f);
    EXPECT_TRUE(tracker.update(light));
    EXPECT_EQ(0.9f, tracker.direction.x);
    // Direction and colour are taken over separately: the light's red is already 0.95, but the
    // tracker keeps 1 until the colour change itself is large enough.
    EXPECT_EQ(1.0f, tracker.diffuse[0]);

    // The channel differences are added up: 0.05 in red and 0.1 in green make 0.15, above the
    // threshold of 0.1. Red is then taken over with green.
    light.diffuse[1] = 0.9f;  // together with red 0.15 away
    EXPECT_TRUE(tracker.update(light));
    EXPECT_EQ(0.95f, tracker.diffuse[0]);
    EXPECT_EQ(0.9f, tracker.diffuse[1]);
}
