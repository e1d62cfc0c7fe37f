// Camera focus: the camera matrix a focused decoration gives the room camera (orientation,
// fitting its box into the view, the extra distance, the room's walls), the clicks that take
// and give back the camera, and the settings dialog.
#include "FunctionKindsFixture.h"

#include "functions/CamFocus.h"
#include "resources/CamFocusResources.h"

#include "rooms/RoomCamera.h"

#include "core/ViewFrustrum.h"

#include <commctrl.h>

#include <math.h>

namespace {

typedef DecoManager::Functions F;
typedef class DecoManager::Functions::CamFocus Focus;

// Every decoration stood from source shares the one focus definition, so a test sets focus->tilt
// or focus->distance and the next getCameraMatrix of such a decoration answers with the new
// values. Two results are comparable only if both fields were set on purpose before each call.
class CameraFocus : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // A skip inside the base SetUp returns only from that function. Without this check the
        // package lookup would go on with a fixture that was never prepared.
        if (IsSkipped())
            return;
        source = testPackage(L"TestFocus");
        // The cast is not checked at run time; it relies on getDefinition returning the kind that
        // is asked for. The assert below only rules out null.
        focus = static_cast<Focus*>(source->getFunctions().getDefinition(F::CamFocus));
        ASSERT_NE(nullptr, focus);
    }
    void TearDown() override
    {
        // A test that stops at a failed assert may leave the dialog open, so it is closed before
        // the base takes the fixture down. focus is still null when SetUp was skipped.
        if (focus && focus->hwnd)
            focus->close(0);
        FunctionKindsTest::TearDown();
    }

    // The eight corners of the decoration's box as seen from the camera matrix: x and y in
    // the unit screen, z the depth; minimum and maximum of x and y.
    void screenExtent(Decoration* decoration, const matrix3d& camera, float& left, float& right, float& top,
                      float& bottom, bool& inFront)
    {
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        matrix3d viewMatrix, projection, both;
        // The camera matrix places the camera in the world; seeing the world from it takes the
        // inverse.
        viewMatrix.setInverseOf(camera);
        // The field of view and the aspect come from the live view, because the fit is only exact
        // for the screen it was computed for. The aspect is height over width: 600 by 800 gives
        // 0.75.
        projection.setPerspective(view->camera.fieldOfView,
                                  float(parameters.BackBufferHeight) / float(parameters.BackBufferWidth), 0.5f, 50.0f);
        both.multiply(viewMatrix, projection);
        vec3d corners[8];
        decoration->worldOrientedBox.getCorners(corners);
        // Starting values beyond any real coordinate, so that the first corner replaces all four.
        left = top = 1e9f;
        right = bottom = -1e9f;
        inFront = true;
        // Taken by value, since project overwrites the corner.
        for (vec3d corner : corners) {
            corner.project(both);
            // One corner at or behind the eye is enough to clear the flag. The extent says little
            // in that case, so callers check inFront along with it.
            inFront = inFront && corner.z > 0.0f;
            left = fminf(left, corner.x);
            right = fmaxf(right, corner.x);
            top = fminf(top, corner.y);
            bottom = fmaxf(bottom, corner.y);
        }
    }

    DecoManager::Package* source = nullptr;
    Focus* focus = nullptr;
};

// Rows count from 1: rows 1 to 3 are the axes, with 2 as up and 3 as the view direction, and row 4
// is the position, the same values as m41 to m43. For unit rows the result is the cosine of the
// angle between them.
float rowDot(const matrix3d& a, int i, const matrix3d& b, int j)
{
    return vec3d::dot(a.getRow(i), b.getRow(j));
}

} // namespace

TEST_F(CameraFocus, WithoutTheFunctionTheCameraMatrixIsTheIdentity)
{
    Decoration* plain = stand(testPackage(L"TestPortal"), vec3d(0.0f, 0.0f, 3.0f));
    ASSERT_NE(nullptr, plain);
    matrix3d out;
    // A stray value first, so that a getCameraMatrix which leaves its output untouched fails the
    // comparison.
    out.m41 = 7.0f;
    plain->getCameraMatrix(out);
    // Compared byte by byte, so even a negative zero in place of a zero would fail.
    EXPECT_EQ(0, memcmp(&out, &static_cast<const matrix3d&>(matrix3d().setIdentity()), sizeof out));
}

// Each case takes two matrices at the same tilt: fitted without distance and out with it. The fit
// is judged on fitted, the pull back on the difference between the two.
TEST_F(CameraFocus, TheCameraLooksAtTheWholeDecorationFromItsTiltAndDistance)
{
    const bbox3d& box = roomBox();
    ASSERT_FALSE(box.isEmpty());
    Decoration* middle = stand(source, vec3d(0.0f, 0.0f, 5.0f));
    ASSERT_NE(nullptr, middle);
    struct Case
    {
        int32_t tilt;
        float distance;
    };
    matrix3d straight;
    // The reference for the view axes is taken untilted and without distance, before the loop
    // changes the shared definition.
    focus->tilt = 0;
    focus->distance = 0.0f;
    middle->getCameraMatrix(straight);
    for (const Case& c : {Case{0, 0.0f}, Case{-90, 0.0f}, Case{0, 5.0f}, Case{-90, 5.0f}}) {
        focus->tilt = c.tilt;
        // Reset in every round, since the round before may have left 5 here and fitted would then
        // be pulled back too.
        focus->distance = 0.0f;
        matrix3d fitted;
        middle->getCameraMatrix(fitted);
        focus->distance = c.distance;
        matrix3d out;
        middle->getCameraMatrix(out);
        // Unit axes at right angles.
        for (int i = 1; i <= 3; ++i) {
            // Row lengths are checked apart from the right angles: a scaled matrix would pass the
            // dot products and still distort the view.
            EXPECT_NEAR(1.0f, out.getRow(i).length(), 1e-3f) << c.tilt << " row " << i;
            for (int j = i + 1; j <= 3; ++j)
                EXPECT_NEAR(0.0f, rowDot(out, i, out, j), 1e-3f) << c.tilt;
        }
        // Tilted by -90 degrees the view axis is the straight view's up axis.
        if (c.tilt == -90)
            EXPECT_NEAR(1.0f, fabsf(rowDot(out, 3, straight, 2)), 1e-3f);
        else
            EXPECT_NEAR(1.0f, rowDot(out, 3, straight, 3), 1e-3f);
        // Without distance the box fills the view: inside it, touching an edge, centred.
        float left, right, top, bottom;
        bool inFront;
        // Measured on fitted, because a camera pulled back by 5 no longer has to fill the view.
        screenExtent(middle, fitted, left, right, top, bottom, inFront);
        EXPECT_TRUE(inFront) << c.tilt;
        EXPECT_GE(left, -1e-3f) << c.tilt;
        EXPECT_LE(right, 1.0f + 1e-3f) << c.tilt;
        EXPECT_GE(top, -1e-3f) << c.tilt;
        EXPECT_LE(bottom, 1.0f + 1e-3f) << c.tilt;
        // Only the larger side has to fill the screen. A box of another shape than the screen
        // leaves a margin on its other side.
        EXPECT_GT(fmaxf(right - left, bottom - top), 0.95f) << c.tilt;
        EXPECT_NEAR(0.5f, (left + right) * 0.5f, 0.05f) << c.tilt;
        EXPECT_NEAR(0.5f, (top + bottom) * 0.5f, 0.05f) << c.tilt;
        // The distance moves back along the view axis, kept 0.05 inside the walls.
        vec3d expected = fitted.getRow(4);
        // scaled overwrites expected with the view axis times minus the distance, then the fitted
        // position is added. With the axis (0, 1, 0) and distance 5 the camera ends 5 lower in y.
        vec3d::scaled(expected, out.getRow(3), -c.distance).addAssign(fitted.getRow(4));
        // The lower limit is applied first, then the upper. With box.min.x at -2 an expected.x of
        // -6 becomes -1.95, and a value between the limits stays as it is.
        expected.x = fminf(fmaxf(expected.x, box.min.x + 0.05f), box.max.x - 0.05f);
        expected.y = fminf(fmaxf(expected.y, box.min.y + 0.05f), box.max.y - 0.05f);
        EXPECT_NEAR(expected.x, out.m41, 1e-3f) << c.tilt << " " << c.distance;
        EXPECT_NEAR(expected.y, out.m42, 1e-3f) << c.tilt << " " << c.distance;
        // No limit on z: only x and y are held inside the walls.
        EXPECT_NEAR(expected.z, out.m43, 1e-3f) << c.tilt << " " << c.distance;
    }
}

TEST_F(CameraFocus, NearAWallTheCameraStaysInsideTheRoom)
{
    const bbox3d& box = roomBox();
    ASSERT_FALSE(box.isEmpty());
    // Close to the +x wall, turned along x one way and then the other; pulled back far enough
    // the camera would leave the room through a wall.
    Decoration* byTheWall = stand(source, vec3d(box.max.x - 0.3f, 0.0f, 5.0f), 90.0f);
    ASSERT_NE(nullptr, byTheWall);
    bool heldAtAWall = false;
    // Both directions are tried, so the test need not know which of the two turns backs the camera
    // towards the near wall.
    for (float degrees : {90.0f, -90.0f}) {
        byTheWall->worldMatrix.setRotationY(degrees);
        // The position is written again after the rotation, and update() follows once the matrix
        // is complete, so that the camera is computed from the new pose.
        byTheWall->worldMatrix.m41 = box.max.x - 0.3f;
        byTheWall->worldMatrix.m43 = 5.0f;
        byTheWall->update();
        focus->distance = 0.0f;
        matrix3d fitted;
        byTheWall->getCameraMatrix(fitted);
        // Written straight to the field, far past the 5.00 at which the dialog's slider ends, to
        // make leaving the room likely.
        focus->distance = 40.0f;
        matrix3d out;
        byTheWall->getCameraMatrix(out);
        vec3d raw;
        // Where the camera would stand if there were no walls; the expectations below limit this
        // point themselves.
        vec3d::scaled(raw, out.getRow(3), -40.0f).addAssign(fitted.getRow(4));
        const float left = box.min.x + 0.05f, right = box.max.x - 0.05f;
        const float front = box.min.y + 0.05f, back = box.max.y - 0.05f;
        // Remembers whether any turn really needed the limit. If neither did, the comparisons
        // below would pass without testing the walls, and the final check reports that.
        heldAtAWall = heldAtAWall || raw.x < left || raw.x > right || raw.y < front || raw.y > back;
        EXPECT_NEAR(fminf(fmaxf(raw.x, left), right), out.m41, 1e-3f) << degrees;
        EXPECT_NEAR(fminf(fmaxf(raw.y, front), back), out.m42, 1e-3f) << degrees;
        EXPECT_NEAR(raw.z, out.m43, 1e-3f) << "the height is not limited";
    }
    EXPECT_TRUE(heldAtAWall) << "pulled back, the camera would pass the wall";
}

TEST_F(CameraFocus, TwoClicksGiveTheCameraBackAndASecondDecorationTakesIt)
{
    Room::Camera* camera = room->getCamera();
    ASSERT_NE(nullptr, camera);
    // The starting state matters: the clicks below must lead back to exactly this mode and to no
    // target.
    ASSERT_EQ(1, camera->getMode());
    ASSERT_EQ(nullptr, camera->getTarget());
    Decoration* first = stand(source, vec3d(-0.5f, 0.0f, 5.0f));
    Decoration* second = stand(testPackage(L"TestFocusFar"), vec3d(0.5f, 0.0f, 5.0f));
    ASSERT_NE(nullptr, second);

    EXPECT_TRUE(first->getFunctions().onClick(nullptr, shownBy));
    EXPECT_EQ(3, camera->getMode());
    // The camera stores its target as the interface, so the decoration is converted to that base
    // before the pointers are compared.
    EXPECT_EQ(static_cast<CameraInterface*>(first), camera->getTarget());
    // The camera is already in mode 3 here. That mode must not be remembered as the one to return
    // to, or the next click would give back 3 instead of 1.
    EXPECT_TRUE(second->getFunctions().onClick(nullptr, shownBy));
    EXPECT_EQ(3, camera->getMode());
    EXPECT_EQ(static_cast<CameraInterface*>(second), camera->getTarget()) << "the camera moves on";
    EXPECT_TRUE(second->getFunctions().onClick(nullptr, shownBy));
    EXPECT_EQ(1, camera->getMode()) << "back to the mode it had before the first click";
    EXPECT_EQ(nullptr, camera->getTarget());

    // A second full round, this time with the first decoration, shows that nothing of the earlier
    // takeover is left behind.
    first->getFunctions().onClick(nullptr, shownBy);
    first->getFunctions().onClick(nullptr, shownBy);
    EXPECT_EQ(1, camera->getMode());
    EXPECT_EQ(nullptr, camera->getTarget());
}

TEST_F(CameraFocus, AStoredTiltOfMinus90AndDistance5PutBothSlidersAtTheirEnds)
{
    Focus* distant = static_cast<Focus*>(testPackage(L"TestFocusFar")->getFunctions().getDefinition(F::CamFocus));
    ASSERT_NE(nullptr, distant);
    // Nothing in this test sets these two; they are the values the package brings along.
    EXPECT_EQ(-90, distant->tilt);
    EXPECT_FLOAT_EQ(5.0f, distant->distance);
    distant->open(IDD_CAMFOCUS, nullptr, true);
    ASSERT_NE(nullptr, distant->hwnd);
    HWND tilt = item(distant->hwnd, IDC_CAMFOCUS_TILT), distance = item(distant->hwnd, IDC_CAMFOCUS_DISTANCE);
    // The lowest tilt, -90, sits at position 0 of 180, while the distance of 5.00 sits at the
    // upper end, 100 of 100.
    EXPECT_EQ(0, int(SendMessageW(tilt, TBM_GETPOS, 0, 0)));
    EXPECT_EQ(180, int(SendMessageW(tilt, TBM_GETRANGEMAX, 0, 0)));
    EXPECT_EQ(100, int(SendMessageW(distance, TBM_GETPOS, 0, 0)));
    EXPECT_EQ(100, int(SendMessageW(distance, TBM_GETRANGEMAX, 0, 0)));
    EXPECT_EQ(std::wstring(L"-90"), textOf(item(distant->hwnd, IDC_CAMFOCUS_TILT_TEXT)));
    EXPECT_EQ(std::wstring(L"5.00"), textOf(item(distant->hwnd, IDC_CAMFOCUS_DISTANCE_TEXT)));
    EXPECT_EQ(std::wstring(L"Camera focus"), textOf(distant->hwnd));
    EXPECT_EQ(std::wstring(L"Tilt"), textOf(item(distant->hwnd, IDC_CAMFOCUS_TILT_LABEL)));
    // Closing must also clear hwnd: the fixture's TearDown takes a set hwnd as a dialog that is
    // still open.
    SendMessageW(distant->hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(nullptr, distant->hwnd);
}
