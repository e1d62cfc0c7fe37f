// The user camera without a device: the user matrix of presets and directions, the zoom's wall
// limits, the modes and their flight, and the directions kept in the registry.
#include "CameraFixture.h"

#include "core/Timer.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks where the user camera stands and how it moves, using real matrices, mode changes and
// registry bytes. The CameraMatrix tests turn plain directions into matrices over a surface of
// their own and read the rows back. The CameraLayer tests share the fixture's key, surface and
// view: makeCamera reads the key on first use, so stored values have to be written before it. Mode
// and preset calls then start flights, and advanceFlight carries view->camera towards the matrix
// of the current mode, one step per call at a pace set by the shared Timer::frameFactor.
struct MatrixCase
{
    const char* name;
    QVCamera::Direction direction;
    vec3d position;
    vec3d axis;
};

// The arguments stand in the order in which a direction is stored: posX, posY, pan, tilt, zoom.
QVCamera::Direction directionOf(float posX, float posY, float pan, float tilt, float zoom)
{
    QVCamera::Direction d;
    d.posX = posX;
    d.posY = posY;
    d.pan = pan;
    d.tilt = tilt;
    d.zoom = zoom;
    return d;
}

// The null key is enough for the fixed presets asked for here, 0 to 2. The user presets 6 and 7
// read their direction from a key.
QVCamera::Direction presetDirection(int index)
{
    QVCamera::Direction d;
    d.setPreset(index, nullptr);
    return d;
}

} // namespace

TEST(CameraMatrix, PresetsAndDirectionsGiveThePlacesAndAxesOfTheRoomWhateverItsWidth)
{
    const MatrixCase cases[] = {
        {"preset 0", presetDirection(0), vec3d(0.0f, -3.035f, 0.014f), vec3d(0.0f, 0.362f, 0.932f)},
        {"preset 1", presetDirection(1), vec3d(0.0f, -0.0003f, 0.35f), vec3d(0.0f, 0.00003f, 1.0f)},
        {"preset 2", presetDirection(2), vec3d(-2.265f, -4.953f, 3.262f), vec3d(0.280f, 0.648f, 0.708f)},
        {"low at the near wall", directionOf(0.0f, 1.0f, 0.0f, 0.0f, 0.0f), vec3d(0.0f, -4.72f, 6.402f),
         vec3d(0.0f, 0.0f, 0.0f)},
    };
    for (const int width : {1920, 1280, 1024}) {
        Workspace::Surface surface;
        // The height is 576 at each width, so the width alone varies and one table of expected
        // places serves all three rooms.
        surface.createFor(nullptr, width, 1024 * 9 / 16);
        for (const MatrixCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at width " + std::to_string(width));
            const matrix3d m = c.direction.toMatrix(surface);
            // Rows count from 1: rows 1 to 3 hold the x, y and z axes and row 4 the place, so
            // getRow(4).y is m42.
            const vec3d p = m.getRow(4);
            EXPECT_NEAR(c.position.x, p.x, 0.002f);
            EXPECT_NEAR(c.position.y, p.y, 0.002f);
            EXPECT_NEAR(c.position.z, p.z, 0.002f);
            // An axis of three zeros cannot be a real view direction; it marks a case that
            // compares the place alone.
            if (c.axis.x == 0.0f && c.axis.y == 0.0f && c.axis.z == 0.0f)
                continue;
            const vec3d axis = m.getRow(3);
            EXPECT_NEAR(c.axis.x, axis.x, 0.002f);
            EXPECT_NEAR(c.axis.y, axis.y, 0.002f);
            EXPECT_NEAR(c.axis.z, axis.z, 0.002f);
        }
    }
}

TEST(CameraMatrix, TheAxesAreARightHandedFrameWithXToTheRightAndTheFarWallAtTheTop)
{
    Workspace::Surface surface;
    surface.createFor(nullptr, 1920, 1080);
    const matrix3d m = presetDirection(0).toMatrix(surface);
    vec3d x = m.getRow(1), y = m.getRow(2), z = m.getRow(3), cross;
    // In a right-handed frame x cross y gives +z. Had one axis been mirrored, the product would
    // come out as -z and the three comparisons below would fail.
    vec3d::cross(cross, x, y);
    EXPECT_NEAR(1.0f, x.x, 0.001f) << "+x to the right";
    EXPECT_NEAR(z.x, cross.x, 0.001f);
    EXPECT_NEAR(z.y, cross.y, 0.001f);
    EXPECT_NEAR(z.z, cross.z, 0.001f);
    // z grows downwards in the room, with the floor at the box's max.z, so an up vector has a
    // negative z.
    EXPECT_LT(y.z, 0.0f) << "the screen's up points away from the floor";
}

TEST(CameraMatrix, TheZoomIsPulledBackInsideOnlyAtTheNearAndSideWalls)
{
    Workspace::Surface surface;
    surface.createFor(nullptr, 1920, 1080);
    const bbox3d& inner = surface.getInnerBox();
    // Backwards from the near wall, and sideways past the side walls.
    struct
    {
        const char* name;
        QVCamera::Direction direction;
        // 0 compares the x of the place and 1 the y. The limit lies 0.01 inside the wall, on the
        // room's side: added to a minimum, subtracted from a maximum.
        int coordinate;
        float limit;
    } pulled[] = {
        {"near wall", directionOf(0.0f, 1.0f, 0.0f, 0.0f, -3.0f), 1, inner.min.y + 0.01f},
        {"left wall", directionOf(-0.5f, 0.5f, 0.0f, 0.0f, -6.0f), 0, inner.min.x + 0.01f},
        {"right wall", directionOf(0.5f, 0.5f, 0.0f, 0.0f, -6.0f), 0, inner.max.x - 0.01f},
    };
    for (const auto& c : pulled) {
        SCOPED_TRACE(c.name);
        const vec3d p = c.direction.toMatrix(surface).getRow(4);
        EXPECT_FLOAT_EQ(c.limit, c.coordinate == 0 ? p.x : p.y);
    }
    // Forwards through the floor and the far wall, backwards through the ceiling: not held.
    const vec3d floor = directionOf(0.0f, -1.0f, 0.0f, 0.0f, 5.0f).toMatrix(surface).getRow(4);
    // With posY -1 and no tilt the camera looks straight down, as preset 1 does, so a zoom of 5
    // moves it along +z past the floor and -1 lifts it past the ceiling.
    EXPECT_GT(floor.z, inner.max.z);
    const vec3d ceiling = directionOf(0.0f, -1.0f, 0.0f, 0.0f, -1.0f).toMatrix(surface).getRow(4);
    EXPECT_LT(ceiling.z, inner.min.z);
    const vec3d beyond = directionOf(0.0f, 0.6f, 0.0f, -0.5f, 6.0f).toMatrix(surface).getRow(4);
    EXPECT_GT(beyond.y, inner.max.y);
}

TEST_F(CameraLayer, SettingTheCurrentModeChangesNothingAndStartsNoFlight)
{
    QVCamera& c = makeCamera();
    // The fifty steps below leave room beyond the forty that a flight takes at frame factor one.
    // The flight has to be over first, or a progress of 1 after the second call would prove
    // nothing.
    c.setMode(4, 3);
    EXPECT_EQ(4, c.getMode());
    EXPECT_EQ(3, c.getModeValue());
    for (int i = 0; i < 50; ++i)
        c.advanceFlight();
    ASSERT_EQ(1.0f, view->camera.transitionProgress);
    c.setMode(4, 9);
    EXPECT_EQ(3, c.getModeValue()) << "not even the value is stored";
    EXPECT_EQ(1.0f, view->camera.transitionProgress) << "no flight";
}

TEST_F(CameraLayer, TheReturnModeIsHandedOutOnceAndASideFocusReturnsToTheSide)
{
    QVCamera& c = makeCamera();
    // A focus entry: keep the side, through mode 1 into the focus mode.
    auto focus = [&](int focusMode) {
        // It takes no argument and goes by the mode that is on, so it has to run before
        // setMode(1); afterwards the side mode would already be lost.
        c.keepSideReturn();
        c.setMode(1, 0);
        c.setMode(focusMode, 0);
    };
    c.setMode(4, 0);
    focus(3);
    EXPECT_EQ(3, c.getMode());
    // The first call hands out the kept side mode and puts the return back to 1, which the second
    // call then gets.
    EXPECT_EQ(4, c.takeReturnMode());
    EXPECT_EQ(1, c.takeReturnMode());

    c.setMode(1, 0);
    focus(7);
    c.setMode(c.takeReturnMode(), 0);
    EXPECT_EQ(1, c.getMode());

    // From one focus into another: back to 1.
    focus(2);
    // This focus starts from mode 2, which is not the side mode, so nothing is kept and the return
    // is 1.
    focus(3);
    EXPECT_EQ(1, c.takeReturnMode());
}

TEST_F(CameraLayer, AFlightReachesItsTargetAfterFortyStepsAtFrameFactorOne)
{
    QVCamera& c = makeCamera();
    Timer::frameFactor = 1.0f;
    c.choosePreset(1);
    // Read after choosePreset, because the user matrix follows the direction that the preset has
    // just replaced.
    const vec3d target = c.getUserMatrix().getRow(4);
    int steps = 0;
    // Forty steps mean a fortieth of the way, 0.025, for each call. The bound of 100 turns a
    // flight that does not end into a failed count instead of a hang.
    while (view->camera.transitionProgress < 1.0f && steps < 100) {
        c.advanceFlight();
        ++steps;
    }
    EXPECT_EQ(40, steps);
    // The step at progress 1 puts the camera on its target.
    c.advanceFlight();
    EXPECT_NEAR(target.x, view->camera.position.x, 1e-4f);
    EXPECT_NEAR(target.y, view->camera.position.y, 1e-4f);
    EXPECT_NEAR(target.z, view->camera.position.z, 1e-4f);
    EXPECT_FALSE(c.advanceFlight()) << "at rest at the target";
}

TEST_F(CameraLayer, AModeWhoseObjectIsMissingAimsAtTheIdentity)
{
    QVCamera& c = makeCamera();
    for (const int m : {2, 3, 6, 7}) {
        c.setMode(m, 0);
        const matrix3d target = c.getModeMatrix();
        // The zero in m42 tells the identity from the user matrix, whose fourth row is a place in
        // the room away from y = 0.
        EXPECT_EQ(1.0f, target.m11);
        EXPECT_EQ(0.0f, target.m41);
        EXPECT_EQ(0.0f, target.m42);
        EXPECT_EQ(0.0f, target.m43);
    }
    c.setMode(5, 0);
    EXPECT_EQ(c.getUserMatrix().m42, c.getModeMatrix().m42) << "any other mode shows the user matrix";
}

TEST_F(CameraLayer, WithoutAStoredDirectionTheCameraStartsAtPresetZeroAndWritesNothing)
{
    QVCamera& c = makeCamera();
    const QVCamera::Direction expected = presetDirection(0);
    EXPECT_FLOAT_EQ(expected.posY, c.getDirection().posY);
    EXPECT_FLOAT_EQ(expected.tilt, c.getDirection().tilt);
    EXPECT_FLOAT_EQ(expected.zoom, c.getDirection().zoom);
    EXPECT_EQ(0, storedBytes(L"CurCamDir").size()) << "nothing is written";
    // No advanceFlight has run yet, so this place can only come from making the camera.
    const vec3d placed = view->camera.position;
    const vec3d planned = c.getUserMatrix().getRow(4);
    EXPECT_FLOAT_EQ(planned.y, placed.y) << "placed at once";
    EXPECT_FLOAT_EQ(0.015f, view->camera.nearPlane);
    EXPECT_FLOAT_EQ(50.0f, view->camera.viewDistance);
}

TEST_F(CameraLayer, TheStoredDirectionIsFiveLittleEndianFloats)
{
    // 1, -0.5, 0.25, 0, -2 as IEEE single-precision numbers, least significant byte first.
    const std::vector<uint8_t> bytes = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00,
                                        0x80, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
    const wchar_t* names[] = {L"CurCamDir", L"UserCamDirA", L"UserCamDirB"};
    for (const wchar_t* name : names)
        WinShell::setRegistryValue(key, name, bytes.data(), DWORD(bytes.size()), REG_BINARY);
    QVCamera& c = makeCamera();
    EXPECT_EQ(1.0f, c.getDirection().posX) << "read at start";
    EXPECT_EQ(-0.5f, c.getDirection().posY);
    EXPECT_EQ(0.25f, c.getDirection().pan);
    EXPECT_EQ(0.0f, c.getDirection().tilt);
    EXPECT_EQ(-2.0f, c.getDirection().zoom);
    // The result is the length of the stored value in bytes, five floats of four, and not a plain
    // 0 or 1.
    EXPECT_EQ(20, c.hasUserA());
    EXPECT_EQ(20, c.hasUserB());

    // Preset 1 first replaces the direction read at the start, so matching bytes after preset 6
    // must have come from UserCamDirA.
    c.choosePreset(1);
    c.choosePreset(6);
    EXPECT_EQ(bytes, storedBytes(L"CurCamDir")) << "the user preset written back byte for byte";
    c.getDirection() = directionOf(1.0f, -0.5f, 0.25f, 0.0f, -2.0f);
    c.getDirection().save(key);
    EXPECT_EQ(bytes, storedBytes(L"CurCamDir"));
}

TEST_F(CameraLayer, AStoredValueOfAnotherLengthIsNoDirection)
{
    // 12 and 24 bytes lie on either side of the valid 20. Their first float reads as 1 and the
    // next as 0, so a value taken by mistake would show as posY 0 instead of the preset's.
    const uint8_t shortValue[12] = {0, 0, 0x80, 0x3F};
    WinShell::setRegistryValue(key, L"CurCamDir", shortValue, sizeof shortValue, REG_BINARY);
    const uint8_t longValue[24] = {0, 0, 0x80, 0x3F};
    WinShell::setRegistryValue(key, L"UserCamDirA", longValue, sizeof longValue, REG_BINARY);
    QVCamera& c = makeCamera();
    EXPECT_FLOAT_EQ(presetDirection(0).posY, c.getDirection().posY);
    EXPECT_EQ(0, c.hasUserA());
}

TEST_F(CameraLayer, UserPresetsWithoutAStoredValueKeepTheDirectionYetSaveAndFly)
{
    QVCamera& c = makeCamera();
    // getDirection returns a reference, so this changes the camera's own direction without saving
    // it or starting a flight.
    c.getDirection() = directionOf(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    for (const int index : {6, 7}) {
        SCOPED_TRACE(index);
        // Each round clears the traces of the one before: with the value deleted and the old
        // flight over, 20 bytes and a progress of 0 can only come from this choosePreset.
        RegDeleteValueW(key, L"CurCamDir");
        for (int i = 0; i < 50; ++i)
            c.advanceFlight();
        c.choosePreset(index);
        EXPECT_FLOAT_EQ(0.1f, c.getDirection().posX);
        EXPECT_FLOAT_EQ(0.5f, c.getDirection().zoom);
        EXPECT_EQ(20u, storedBytes(L"CurCamDir").size()) << "written all the same";
        EXPECT_EQ(0.0f, view->camera.transitionProgress) << "a flight started";
    }
    // An index past the presets changes nothing.
    c.getDirection().setPreset(8, key);
    EXPECT_FLOAT_EQ(0.1f, c.getDirection().posX);
}

TEST(CameraWheel, TwoStepsANotchTruncatedTowardsZero)
{
    // A step is 60 units of delta. 30 / 60 and -30 / 60 both give 0 because integer division drops
    // the fraction; rounding down would turn -30 into a step of -1.
    const struct
    {
        int delta, steps;
    } cases[] = {{120, 2}, {60, 1}, {30, 0}, {-30, 0}, {-60, -1}, {-120, -2}, {240, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.steps, QVCamera::wheelSteps(c.delta)) << c.delta;
}

TEST_F(CameraLayer, TheRoomsSideFocusFliesTheCameraThereAndNoSideLeavesIt)
{
    QVCamera& c = makeCamera();
    Timer::frameFactor = 1.0f;
    // advanceFlight returns false once the camera rests, so the empty loop flies to the end. The
    // exact comparisons below need a camera that is no longer moving.
    while (c.advanceFlight()) {
    }
    const vec3d resting = view->camera.position;

    surface.focusFace(Workspace::Surface::noSide, 1, vec3d(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(1, c.getMode());
    EXPECT_EQ(1.0f, view->camera.transitionProgress) << "no flight";
    EXPECT_EQ(resting.x, view->camera.position.x);
    EXPECT_EQ(resting.y, view->camera.position.y);
    EXPECT_EQ(resting.z, view->camera.position.z);

    // A side: the side mode, flying to the face camera of that side.
    surface.focusFace(2, 0, vec3d());
    EXPECT_EQ(4, c.getMode());
    EXPECT_LT(view->camera.transitionProgress, 1.0f);
    while (c.advanceFlight()) {
    }
    const vec3d farWall = surface.getFaceCamera().getRow(4);
    EXPECT_NEAR(farWall.x, view->camera.position.x, 1e-4f);
    EXPECT_NEAR(farWall.y, view->camera.position.y, 1e-4f);
    EXPECT_NEAR(farWall.z, view->camera.position.z, 1e-4f);

    // Another side while the side mode is on still flies, to the new side.
    surface.focusFace(0, 0, vec3d());
    EXPECT_EQ(4, c.getMode());
    EXPECT_LT(view->camera.transitionProgress, 1.0f);
    while (c.advanceFlight()) {
    }
    const vec3d rightWall = surface.getFaceCamera().getRow(4);
    // The two face cameras must really differ, otherwise arriving at the right wall could not be
    // told from having stayed at the far one.
    EXPECT_GT(rightWall.x, farWall.x + 1.0f);
    EXPECT_NEAR(rightWall.x, view->camera.position.x, 1e-4f);
}

TEST_F(CameraLayer, ARebuildPutsTheSceneCameraAtTheUserMatrixAndAGoneCameraIsForgotten)
{
    QVCamera& c = makeCamera();
    EXPECT_EQ(&c, surface.userCamera);
    // A place well away from the user matrix, so that the rebuild has to move the camera for the
    // comparison to hold.
    view->camera.position = vec3d(40.0f, 40.0f, 40.0f);
    surface.rebuildFor(1024, 768);
    const vec3d placed = c.getUserMatrix().getRow(4);
    EXPECT_NEAR(placed.x, view->camera.position.x, 1e-4f);
    EXPECT_NEAR(placed.y, view->camera.position.y, 1e-4f);
    EXPECT_NEAR(placed.z, view->camera.position.z, 1e-4f);

    // The surface holds a plain pointer to the camera, so the camera's end has to clear it. The
    // focus and the rebuild below would otherwise go through a dangling pointer. The reference c
    // is dead from here on too.
    camera.reset();
    EXPECT_EQ(nullptr, surface.userCamera);
    surface.focusFace(2, 0, vec3d());
    surface.rebuildFor(1920, 1080);
    EXPECT_EQ(2, surface.getFocusedFace()) << "the room goes on without a camera";
}
