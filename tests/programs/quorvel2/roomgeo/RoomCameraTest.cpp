// The room camera without a device: presets, the preset's camera matrix and the modes.
#include "rooms/RoomCamera.h"
#include "rooms/RoomMesh.h"

#include <gtest/gtest.h>

namespace {

// Runs the camera on a room mesh built without a device. The camera's two hooks are plain function
// pointers with no fixture to reach, so the save counter and the game flag they use are static.
class RoomCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mesh.create(nullptr, vec3d(0.0f, 0.0f, 3.1f), 1.6f);
        // Statics outlive a test, so each one starts from zero saves and no open game.
        saves = 0;
        gameOpen = false;
        Room::Camera::saveRoomFile = countSave;
        Room::Camera::isGameOpen = isGameOpen;
    }
    void TearDown() override
    {
        // The hooks belong to the class, not to a camera, and would otherwise stay set for later
        // tests.
        Room::Camera::saveRoomFile = nullptr;
        Room::Camera::isGameOpen = nullptr;
    }

    static void countSave(Room*) { ++saves; }
    static bool isGameOpen() { return gameOpen; }

    static int saves;
    static bool gameOpen;
    Room::Mesh mesh{nullptr};
};

int RoomCameraTest::saves = 0;
bool RoomCameraTest::gameOpen = false;

// A target whose matrix is told apart by its x position alone, so a test can see which target the
// camera asked.
class FixedTarget : public CameraInterface
{
public:
    explicit FixedTarget(float x) { m.m41 = x; }
    matrix3d& getCameraMatrix(matrix3d& out) override { return out = m; }
    matrix3d m;
};

Room::Camera::Preset preset(float yaw, float pitch, float turn, float tilt, float dolly)
{
    Room::Camera::Preset p;
    p.yaw = yaw;
    p.pitch = pitch;
    p.turn = turn;
    p.tilt = tilt;
    p.dolly = dolly;
    return p;
}

} // namespace

TEST_F(RoomCameraTest, PresetNumbersGiveTheTableAndTheStoredUserPositions)
{
    // Values run yaw, pitch, turn, tilt, dolly. Presets 2 and 3, and 4 and 5, are mirror pairs:
    // only yaw and turn change sign.
    const Room::Camera::Preset table[6] = {
        preset(0, -0.2f, 0, -0.1f, -0.09f),     preset(0, -1, 0, 0, 0),
        preset(-0.26f, 0.73f, 0, 0.1f, -0.09f), preset(0.26f, 0.73f, 0, 0.1f, -0.09f),
        preset(-0.66f, 0.533f, -0.17f, 0.23f, 0.17f), preset(0.66f, 0.533f, 0.17f, 0.23f, 0.17f)};
    for (int n = 0; n < 6; ++n) {
        Room::Camera::Preset p;
        p.setByNumber(n);
        EXPECT_TRUE(p == table[n]) << n;
    }
    // The user positions are shared by all cameras, so they are put back at the end. The checks
    // between are EXPECTs, which do not leave the test early and skip that.
    const Room::Camera::Preset saved[2] = {Room::Camera::userPositions[0], Room::Camera::userPositions[1]};
    EXPECT_FALSE(Room::Camera::hasUserPosition1());
    Room::Camera::userPositions[1] = preset(0.5f, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(Room::Camera::hasUserPosition2());
    Room::Camera::Preset p;
    // Number 7 reads the second user position, index 1. The preset keeps that value, which is how
    // the calls with 8 and -1 show that they changed nothing.
    p.setByNumber(7);
    EXPECT_TRUE(p == Room::Camera::userPositions[1]);
    // Numbers outside 0..7 leave the preset alone.
    p.setByNumber(8);
    EXPECT_TRUE(p == Room::Camera::userPositions[1]);
    p.setByNumber(-1);
    EXPECT_TRUE(p == Room::Camera::userPositions[1]);
    Room::Camera::userPositions[0] = saved[0];
    Room::Camera::userPositions[1] = saved[1];
}

TEST_F(RoomCameraTest, PresetOneLooksFromTheCeilingRaisedToTheMinimumHeight)
{
    Room::Camera camera(nullptr, &mesh);
    EXPECT_TRUE(camera.isPreset(0));
    camera.setPresetValues(preset(0, -1, 0, 0, 0));
    const matrix3d& m = camera.computeMatrix();
    EXPECT_NEAR(0.0f, m.m41, 1e-3f);
    EXPECT_NEAR(0.0f, m.m42, 1e-3f);
    // Height grows downwards here: the floor is at z = 8.1, so 0.35 is 7.75 above it.
    EXPECT_FLOAT_EQ(0.35f, m.m43);
    // Looking at the floor centre, with orthonormal axes.
    const vec3d forward = m.getRow(3), right = m.getRow(1), up = m.getRow(2);
    EXPECT_NEAR(1.0f, forward.z, 1e-3f);
    EXPECT_NEAR(0.0f, vec3d::dot(forward, right), 1e-4f);
    EXPECT_NEAR(0.0f, vec3d::dot(forward, up), 1e-4f);
    EXPECT_NEAR(0.0f, vec3d::dot(right, up), 1e-4f);
    // A proper rotation, not a mirror.
    vec3d cross;
    vec3d::cross(cross, right, up);
    // Right x up gives forward itself for a rotation, so the dot product is near 1; a mirrored
    // matrix would give -1.
    EXPECT_GT(vec3d::dot(cross, forward), 0.99f);
}

TEST_F(RoomCameraTest, DefaultPresetLooksDownOntoTheFloorFromBehind)
{
    Room::Camera camera(nullptr, &mesh);
    // No preset is set before this, so the matrix is that of preset 0, with which a camera starts.
    const matrix3d& m = camera.computeMatrix();
    const vec3d forward = m.getRow(3);
    // Towards the floor (+z), towards +y, from the -y half of the room and above the floor.
    EXPECT_GT(forward.z, 0.0f);
    EXPECT_GT(forward.y, 0.0f);
    EXPECT_LT(m.m42, 0.0f);
    EXPECT_LT(m.m43, 8.1f);
    // Its up row points up the room (-z).
    EXPECT_LT(m.getRow(2).z, 0.0f);
}

TEST_F(RoomCameraTest, PositionKeepsOffTheSideWallsAndTheNearWall)
{
    struct Case
    {
        Room::Camera::Preset p;
        float x, y;
    };
    // Horizontal views (pitch 0.2675...) into the +x, -x and -y walls, pushed back by a negative dolly.
    const float level = 90.0f / 71.0f - 1.0f;
    // The walls are at x = 8, x = -8 and y = -5; each expected position stops 0.05 short of its
    // wall.
    const Case cases[] = {
        {preset(1.0f, level, 0, 0, -1.0f), 7.95f, 0.0f},
        {preset(-1.0f, level, 0, 0, -1.0f), -7.95f, 0.0f},
        {preset(0.0f, level, 0, 0, -1.0f), 0.0f, -4.95f},
    };
    for (const Case& c : cases) {
        Room::Camera camera(nullptr, &mesh);
        camera.setPresetValues(c.p);
        const matrix3d& m = camera.computeMatrix();
        EXPECT_NEAR(c.x, m.m41, 2e-3f);
        EXPECT_NEAR(c.y, m.m42, 2e-3f);
    }
}

TEST_F(RoomCameraTest, ModeChangesOnlyWhenTheModeDiffers)
{
    Room::Camera camera(nullptr, &mesh);
    FixedTarget a(1.0f), b(2.0f);
    camera.setMode(3, &a);
    // The mode is already 3, so the whole call is ignored, its new target included: a stays, and
    // the matrix below has a's x of 1.
    camera.setMode(3, &b);
    EXPECT_EQ(&a, camera.getTarget());
    matrix3d goal;
    EXPECT_FLOAT_EQ(1.0f, camera.getTargetMatrix(goal).m41);

    // Mode 3 is not remembered; modes 1 and 2 are.
    camera.remember();
    EXPECT_EQ(1, camera.getSavedMode());
    camera.setMode(1, nullptr);
    camera.setMode(2, &b);
    camera.remember();
    EXPECT_EQ(2, camera.getSavedMode());
    EXPECT_EQ(&b, camera.getSavedTarget());
    camera.setMode(1, nullptr);
    // In mode 1 without a target, the goal is the camera's own matrix.
    EXPECT_FLOAT_EQ(camera.getMatrix().m43, camera.getTargetMatrix(goal).m43);
}

TEST_F(RoomCameraTest, ChoosingAPresetSavesAtOnceUnlessAGameHoldsTheCamera)
{
    Room::Camera camera(nullptr, &mesh);
    camera.setPreset(3);
    EXPECT_TRUE(camera.isPreset(3));
    EXPECT_FALSE(camera.isPreset(0));
    // The count is already 1 when setPreset returns, so the save hook ran within the call.
    EXPECT_EQ(1, saves);

    // With a game open the next call is refused as a whole: preset 3 stays chosen and the count
    // stays at 1.
    gameOpen = true;
    camera.setPreset(1);
    EXPECT_TRUE(camera.isPreset(3));
    EXPECT_EQ(1, saves);
}
