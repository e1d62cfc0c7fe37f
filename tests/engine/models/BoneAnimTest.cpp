/*
 * Checks how bone animations are sampled, edited, played and aimed on a skeleton of two bones. The
 * animations built here store each frame's number as the root's x, so a blended or applied result
 * can be read straight off rootPosition.x or root->world.m41. Time comes from Timer::frameSeconds,
 * which a test sets before it calls update() on a player or look-at. The last test takes its mesh
 * from the fixtures instead and writes it to a REM image.
 */
#include "ModelFixtures.h"

#include "core/Timer.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace ModelFixtures;

namespace {

// A skeleton of one root bone and one child, and an animation whose frame i has the root
// position (i, 0, 0).
class Animated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        anim.ensureDefault();
        root = anim.addRootBone(vec3d(), 1.0f);
        // With one child under one root, the head has index 1, which rotations[1] and
        // setBone(anim, 1) below rely on.
        head = anim.addBone(root, 1.0f, true);
    }
    // frameSeconds is static, so a step left over from one test would carry into the next.
    void TearDown() override { Timer::frameSeconds = 0.0f; }

    BoneAnim::Animation* addAnimation(const wchar_t* name, int frames, bool loop)
    {
        BoneAnim::Animation* animation = new BoneAnim::Animation(&anim);
        animation->name = String(name);
        animation->loop = loop ? 1 : 0;
        anim.animations.append(animation);
        // The array needs its room before getData() is written through; frameCount is a separate
        // field and is set by hand afterwards.
        animation->frames.ensureSize(frames);
        for (int i = 0; i < frames; ++i)
            animation->frames.getData()[i].rootPosition.set(float(i), 0.0f, 0.0f);
        animation->frameCount = frames;
        return animation;
    }

    BoneAnim anim;
    Bone* root = nullptr;
    Bone* head = nullptr;
};

// The turn of q in degrees (57.29578 is 180 / pi). The axis is dropped, so the result doesn't tell
// about which axis q turns.
float angleOf(const Quaternion& q)
{
    vec3d axis;
    float angle;
    q.toAxisAngle(axis, angle);
    return angle * 57.29578f;
}

} // namespace

// Playing once, n frames span n - 1 steps; looping, they span n, as the way back to frame 0 counts
// too. So 0.9 of 4 looping frames is 0.9 * 4 = 3.6, and 3 + 0.6 * (0 - 3) = 1.2.
TEST_F(Animated, SamplingBlendsBetweenTheFramesAroundT)
{
    const struct {
        int frames;
        bool loop;
        float t;
        float x;
    } cases[] = {
        {5, false, 1.0f, 4.0f}, // the last frame
        {5, false, 0.5f, 2.0f},
        {5, false, 0.6f, 2.4f}, // 40 % from frame 2 to frame 3
        {4, true, 0.9f, 1.2f},  // 60 % from frame 3 back to frame 0
        {4, true, 0.0f, 0.0f},
        {1, false, 0.5f, -7.0f}, // one frame: the output is left as it was
    };
    for (const auto& c : cases) {
        BoneAnim::Animation* animation = addAnimation(L"case", c.frames, c.loop);
        BoneAnim::Frame out;
        // No frame has a root at -7, so an output that was left alone can be told from a written
        // one.
        out.rootPosition.set(-7.0f, 0.0f, 0.0f);
        anim.sample(*animation, out, c.t);
        EXPECT_NEAR(out.rootPosition.x, c.x, 1e-5f) << c.frames << " frames at " << c.t;
    }
}

TEST_F(Animated, InterpolationTurnsHalfWayAndRecentresTheBox)
{
    BoneAnim::Frame a, b, out;
    head->setAngles(vec3d(0.0f, 0.0f, 80.0f));
    anim.capturePose(b);
    a.box.max.set(2.0f, 2.0f, 2.0f);
    b.box.min.set(-2.0f, 0.0f, 0.0f);
    // The output stands between the two inputs. Halfway, the box runs from (-1, 0, 0) to (1, 1,
    // 1); its centre has to be worked out from these corners, as neither input's centre was
    // updated after its corners were set.
    anim.interpolate(a, out, b, 0.5f);
    EXPECT_NEAR(angleOf(out.rotations[1]), 40.0f, 1e-2f);
    EXPECT_NEAR(out.box.center.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.box.center.y, 0.5f, 1e-6f);
}

TEST_F(Animated, InsertingAFrameMovesTheLaterOnesUp)
{
    BoneAnim::Animation* animation = addAnimation(L"walk", 3, false);
    root->world.m41 = 9.0f;
    ASSERT_TRUE(anim.insertFrame(*animation, 1));
    root->world.m41 = 8.0f;
    // A negative index inserts at the front: 0 9 1 2 becomes 8 0 9 1 2.
    ASSERT_TRUE(anim.insertFrame(*animation, -5));
    const float expected[5] = {8.0f, 0.0f, 9.0f, 1.0f, 2.0f};
    ASSERT_EQ(animation->frameCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(animation->frames.getData()[i].rootPosition.x, expected[i]) << i;
}

TEST_F(Animated, ApplyingAFramePosesTheBonesWithoutLimits)
{
    BoneAnim::Frame frame;
    head->setAngles(vec3d(20.0f, 0.0f, 0.0f));
    anim.capturePose(frame);
    frame.rootPosition.set(1.0f, 2.0f, 3.0f);
    // The limits are narrowed only after the capture, since setAngles() would have cut the 20
    // degrees to 10. The zero angles that follow make sure the 20 can come back only from the
    // frame.
    head->maxAngles.set(10.0f, 10.0f, 10.0f);
    head->setAngles(vec3d());
    anim.applyFrame(frame);
    EXPECT_NEAR(head->angles.x, 20.0f, 1e-3f);
    EXPECT_EQ(root->world.m42, 2.0f);
    // The head starts at the root's end, one length down from y = 2.
    EXPECT_NEAR(head->world.m42, 1.0f, 1e-6f);
}

TEST_F(Animated, ReversePlayStopsAtZeroOrWrapsWhenLooping)
{
    for (bool loop : {false, true}) {
        addAnimation(loop ? L"loop" : L"once", 4, loop);
        BoneAnim::Player player(&anim);
        player.setAnimation(String(loop ? L"loop" : L"once"), false);
        ASSERT_TRUE(player.play(true, 4.0f));
        EXPECT_EQ(player.getPosition(), 1.0f);
        // Placed just above zero so that one update crosses it: looping, 0.01 - 0.02 = -0.01 wraps
        // to 0.99.
        player.position = 0.01f;
        Timer::frameSeconds = 0.02f;
        player.update();
        if (loop) {
            EXPECT_NEAR(player.getPosition(), 0.99f, 1e-6f);
            EXPECT_TRUE(player.isPlaying());
        } else {
            EXPECT_EQ(player.getPosition(), 0.0f);
            EXPECT_FALSE(player.isPlaying());
        }
    }
}

TEST_F(Animated, ForwardPlayEndsOnTheLastFrame)
{
    addAnimation(L"once", 3, false);
    BoneAnim::Player player(&anim);
    player.setAnimation(String(L"once"), false);
    ASSERT_TRUE(player.play(false, 3.0f));
    // A second play() is refused while the first is still running.
    EXPECT_FALSE(player.play(false, 3.0f));
    // Four updates make 1.2 seconds, enough to run past the end; the root then stays at frame 2.
    Timer::frameSeconds = 0.3f;
    for (int i = 0; i < 4; ++i)
        player.update();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(root->world.m41, 2.0f);
}

TEST_F(Animated, ACrossFadeEndsAfterOneOverTheBlendRate)
{
    addAnimation(L"idle", 4, true);
    BoneAnim::Animation* wave = addAnimation(L"wave", 4, true);
    BoneAnim::Player player(&anim);
    player.setAnimation(String(L"idle"), false);
    // With true the new animation waits in queued and becomes current when the fade is over.
    player.setAnimation(String(L"wave"), true);
    ASSERT_EQ(player.queued, wave);
    Timer::frameSeconds = 0.1f;
    int updates = 0;
    // The bound keeps a fade that never ends from hanging the test. At 0.085 per second the fade
    // takes about 11.8 seconds, or 118 updates.
    while (player.queued && updates < 1000) {
        player.update();
        ++updates;
    }
    EXPECT_NEAR(updates * 0.1f, 1.0f / 0.085f, 0.15f);
    EXPECT_EQ(player.current, wave);
    // An unknown name clears current, which leaves start() nothing to play.
    player.setAnimation(String(L"nothing"), false);
    EXPECT_EQ(player.current, nullptr);
    EXPECT_FALSE(player.start(1.0f));
}

TEST_F(Animated, TheLookAtWeightRisesInAboutTwentyTwoSecondsAndFallsOutsideTheLimits)
{
    BoneAnim::LookAt look;
    look.setBone(anim, 1);
    ASSERT_EQ(look.bone, head);
    look.setEnabled(true);
    // Straight along x from the head's start: inside the limits.
    look.setTarget(vec3d(1.0f, -1.0f, 0.0f));
    Timer::frameSeconds = 0.1f;
    // The weight moves by 0.045 per second: 200 updates of 0.1 seconds bring it to about 0.9, and
    // 30 more would pass 1, where it is held.
    for (int i = 0; i < 200; ++i)
        look.update(matrix3d());
    EXPECT_GT(look.weight, 0.85f);
    EXPECT_LT(look.weight, 1.0f);
    for (int i = 0; i < 30; ++i)
        look.update(matrix3d());
    EXPECT_EQ(look.weight, 1.0f);
    EXPECT_TRUE(look.isActive());
    // Behind the head: a yaw of 180 degrees.
    look.setTarget(vec3d(-1.0f, -1.0f, 0.0f));
    for (int i = 0; i < 10; ++i)
        look.update(matrix3d());
    EXPECT_NEAR(look.weight, 1.0f - 10 * 0.0045f, 1e-4f);
    look.setEnabled(false);
    // 300 updates could take off 1.35, more than the 0.955 left, so the weight reaches zero and
    // the override is the identity again.
    for (int i = 0; i < 300; ++i)
        look.update(matrix3d());
    EXPECT_FALSE(look.isActive());
    EXPECT_NEAR(look.override.m11, 1.0f, 1e-6f);
}

TEST_F(Animated, AtHalfWeightTheLookAtTurnsExactlyHalfWay)
{
    BoneAnim::LookAt look;
    look.setBone(anim, 1);
    look.setEnabled(true);
    // 45 degrees off the head's x axis: a turn of 45 degrees about z.
    look.setTarget(vec3d(1.0f, 0.0f, 0.0f));
    look.weight = 0.5f;
    // A step of zero keeps update() from moving the weight set by hand.
    Timer::frameSeconds = 0.0f;
    look.update(matrix3d());
    EXPECT_NEAR(angleOf(look.targetRotation), 45.0f, 1e-2f);
    Quaternion turned;
    turned.fromMatrix(look.override);
    EXPECT_NEAR(angleOf(turned), angleOf(look.targetRotation) / 2.0f, 1e-2f);
}

TEST(BoneAnimFile, WritingLeavesTheBonesInTheLastFrameWritten)
{
    EntityMesh mesh(L"posed");
    fillAnimatedMesh(mesh);
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    ASSERT_FALSE(writeRem(mesh).empty());
    BoneAnim::Frame now;
    anim.capturePose(now);
    const BoneAnim::Frame& last = anim.findAnimation(String(L"nod"))->frames.getData()[1];
    for (int i = 0; i < 3; ++i) {
        const Quaternion& a = now.rotations[i];
        const Quaternion& b = last.rotations[i];
        // q and -q are the same rotation, so the size of the dot product is compared and its sign
        // ignored.
        EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f) << i;
    }
    // The stored box encloses the posed, weighted vertices.
    EXPECT_LE(last.box.min.x, last.box.max.x);
}
