/*
 * Checks the formulas that turn contact speeds into sound volumes, and the record that carries
 * them from frame to frame. The static functions are pure and are tested with tables of velocities
 * and normals. The record follows an order: contacts raise the loudest slide of the frame, then
 * update() smooths it into the rolling volume. No sound is played or measured here; the tests read
 * the record's numbers.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "scene/PhysicsNoise.h"

namespace {

typedef EntityManager::Physics::Noise Noise;

struct ImpactCase {
    vec3d velocity;
    vec3d normal;
    float expected; // before the 0.65 power; 0: silent
};

class NoiseImpact : public ::testing::TestWithParam<ImpactCase> {};

TEST_P(NoiseImpact, VolumeFollowsTheNormalSpeed)
{
    const ImpactCase& c = GetParam();
    // The table holds the linear part so that it can be worked out by hand. A speed of 1.5 gives
    // (1.5 - 0.5) * 0.3 = 0.3, and the power makes it about 0.457.
    float expected = c.expected > 0.0f ? powf(c.expected, 0.65f) : 0.0f;
    EXPECT_NEAR(Noise::impactVolume(c.velocity, c.normal), expected, 1e-5f);
}

// The cases sit on both sides of each limit. At 3.84 the linear part is 3.34 * 0.3 = 1.002 and is
// cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseImpact,
    ::testing::Values(ImpactCase{vec3d(0, -0.5f, 0), vec3d(0, 1, 0), 0.0f},       // at 0.5: silent
                      ImpactCase{vec3d(0, -0.4f, 0), vec3d(0, 1, 0), 0.0f},
                      ImpactCase{vec3d(0, -1.5f, 0), vec3d(0, 1, 0), 0.3f},
                      ImpactCase{vec3d(0, -3.84f, 0), vec3d(0, 1, 0), 1.0f},      // full from 3.83
                      ImpactCase{vec3d(0, -20.0f, 0), vec3d(0, 1, 0), 1.0f},
                      ImpactCase{vec3d(9.0f, 0, 0), vec3d(0, 1, 0), 0.0f},        // pure sliding
                      // component-wise product (1.8, 3.2), not the dot product 5
                      ImpactCase{vec3d(3.0f, 4.0f, 0), vec3d(0.6f, 0.8f, 0), (sqrtf(1.8f * 1.8f + 3.2f * 3.2f) - 0.5f) * 0.3f}));

struct SlideCase {
    vec3d velocity;
    vec3d normal;
    float expected; // before the 0.55 power
};

class NoiseSliding : public ::testing::TestWithParam<SlideCase> {};

TEST_P(NoiseSliding, ValueFollowsTheTangentialSpeed)
{
    const SlideCase& c = GetParam();
    float expected = c.expected > 0.0f ? powf(c.expected, 0.55f) : 0.0f;
    EXPECT_NEAR(Noise::slidingValue(c.velocity, c.normal), expected, 1e-5f);
}

// The linear part is (speed - 0.05) * 0.1, held between 0 and 1: a tangential speed of 2.05 gives
// 0.2, while 50 gives 4.995 and is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseSliding,
    ::testing::Values(SlideCase{vec3d(2.05f, -3.0f, 0), vec3d(0, 1, 0), 0.2f},  // the normal part drops out
                      SlideCase{vec3d(0.04f, 0, 0), vec3d(0, 1, 0), 0.0f},       // below 0.05: 0
                      SlideCase{vec3d(0, -5.0f, 0), vec3d(0, 1, 0), 0.0f},
                      SlideCase{vec3d(0, 0, 50.0f), vec3d(0, 1, 0), 1.0f}));      // clamped to 1

TEST(Noise, RollingVolumeApproachesTheSteadySlideAndStopsWhenItDecays)
{
    // About 0.511, from (3 - 0.05) * 0.1 = 0.295 to the power 0.55. Sixty rounds bring the
    // smoothed value close enough to it for the tolerance below.
    float loudest = Noise::slidingValue(vec3d(3.0f, 0, 0), vec3d(0, 1, 0));
    float smoothed = 0.0f;
    for (int i = 0; i < 60; ++i)
        smoothed = Noise::smooth(smoothed, loudest, 0.5f);
    EXPECT_NEAR(Noise::rollingVolume(smoothed), powf((3.0f - 0.05f) * 0.1f, 0.55f) + 0.4f, 1e-4f);
    int frames = 0;
    // The cap of 100 ends the loop should the value never fall to silence.
    while (Noise::rollingVolume(smoothed) > 0.0f && frames < 100) {
        smoothed = Noise::smooth(smoothed, 0.0f, 0.5f);
        ++frames;
    }
    EXPECT_LE(smoothed, 0.08f);
    EXPECT_GT(frames, 1);
    // A factor above 1.25 takes the new value at once.
    EXPECT_FLOAT_EQ(Noise::smooth(0.2f, 0.7f, 2.0f), 0.7f);
}

TEST(Noise, ContactRaisesTheFramesLoudestSlideOnly)
{
    matrix3d owner;
    Noise noise(&owner, false, 10000.0f);
    EntityManager::Physics::Contact contact{};
    contact.normal = vec3d(0, 1, 0);
    contact.relativeVelocity = vec3d(2.05f, 0, 0);
    noise.onContact(contact);
    float first = noise.loudest;
    EXPECT_NEAR(first, powf(0.2f, 0.55f), 1e-5f);
    // A slower slide in the same frame, worth 0.095 before the power against 0.2, must not replace
    // the louder one.
    contact.relativeVelocity = vec3d(1.0f, 0, 0);
    noise.onContact(contact);
    EXPECT_FLOAT_EQ(noise.loudest, first);
}

TEST(Noise, StoppedRecordIgnoresUpdatesUntilResumed)
{
    matrix3d owner;
    Noise noise(&owner, false, 10000.0f);
    // Set by hand in place of a contact, so that an update which is not ignored would show in the
    // smoothed value. It outlasts stop() and the skipped update, as the rise after resume() shows.
    noise.loudest = 1.0f;
    noise.stop();
    noise.update();
    EXPECT_EQ(noise.smoothed, 0.0f);
    EXPECT_EQ(noise.rollingVolumeNow, 0.0f);
    noise.resume();
    noise.update();
    EXPECT_GT(noise.smoothed, 0.0f);
}

} // namespace
