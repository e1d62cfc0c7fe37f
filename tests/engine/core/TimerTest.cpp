// Frame timer: frames per second, frame counter, the animation time factor and the clock.
#include "core/Timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

namespace {

// A timer driven by clock values the test chooses.
class TimerTicks : public ::testing::Test {
protected:
    // updateAt takes an absolute clock count, so the seconds are turned into ticks, rounded and
    // added to the running count.
    void tick(double seconds) {
        clock += static_cast<int64_t>(std::llround(seconds / timer.getSecondsPerTick()));
        timer.updateAt(clock);
    }

    Timer timer;
    // Declared after timer because its initialiser reads timer; members are initialised in the
    // order of declaration.
    int64_t clock = timer.getLastCount();
};

}  // namespace

// Twenty frames in 20 * 0.05 = 1 second give 20 fps, and the factor settles at 0.05 * 35 = 1.75.
TEST_F(TimerTicks, TwentyTicksOf50MillisecondsGiveFps20AndFactor1_75) {
    for (int i = 0; i < 19; ++i)
        tick(0.05);
    EXPECT_EQ(0, timer.getFps());  // the measurement is not complete yet
    tick(0.05);
    EXPECT_EQ(20, timer.getFps());
    EXPECT_EQ(20, Timer::framesPerSecond.load());
    EXPECT_NEAR(0.05f, timer.getFrameTime(), 1e-5f);
    EXPECT_NEAR(0.05f, Timer::frameSeconds.load(), 1e-5f);
    EXPECT_NEAR(1.75f, timer.getTimeFactor(), 1e-5f);
    EXPECT_NEAR(1.75f, Timer::frameFactor.load(), 1e-5f);
}

TEST_F(TimerTicks, FpsIsRecomputedForEveryTwentyTicks) {
    for (int i = 0; i < 20; ++i)
        tick(0.05);
    // These twenty ticks take 0.2 seconds, so 20 / 0.2 = 100. An average over all forty ticks
    // would give about 33.
    for (int i = 0; i < 20; ++i)
        tick(0.01);
    EXPECT_EQ(100, timer.getFps());
}

// The counter is static and other tests advance it too, so only the difference is checked.
TEST_F(TimerTicks, FrameCounterAddsOnePerTick) {
    int before = Timer::frameCounter.load();
    for (int i = 0; i < 7; ++i)
        tick(0.02);
    EXPECT_EQ(before + 7, Timer::frameCounter.load());
}

TEST_F(TimerTicks, LongFrameRaisesFactorOnlyByEightPercent) {
    tick(1.0 / 35.0);
    EXPECT_NEAR(1.0f, timer.getTimeFactor(), 1e-4f);
    // Two seconds would ask for a factor of 70, but one tick may raise it from 1.0 to 1.08 at
    // most.
    tick(2.0);
    EXPECT_NEAR(1.08f, timer.getTimeFactor(), 1e-4f);
    EXPECT_NEAR(2.0f, timer.getFrameTime(), 1e-4f);
}

TEST_F(TimerTicks, FrameTimesOfZeroLowerFactorByEightPercentDownTo0_01) {
    float previous = timer.getTimeFactor();
    for (int i = 0; i < 10; ++i) {
        tick(0.0);
        EXPECT_NEAR(previous * 0.92f, timer.getTimeFactor(), 1e-6f) << "tick " << i;
        previous = timer.getTimeFactor();
    }
    // 0.92 to the power of 110 is about 0.0001, so without the lower limit the factor would end
    // far below 0.01.
    for (int i = 0; i < 100; ++i)
        tick(0.0);
    EXPECT_FLOAT_EQ(0.01f, timer.getTimeFactor());
    EXPECT_FLOAT_EQ(0.01f, Timer::frameFactor.load());
}

TEST_F(TimerTicks, FactorNeverExceedsFour) {
    // One second asks for 35, and sixty raises of 8 percent multiply by about 101, so the limit of
    // 4 is what stops the factor.
    for (int i = 0; i < 60; ++i)
        tick(1.0);
    EXPECT_FLOAT_EQ(4.0f, timer.getTimeFactor());
}

TEST_F(TimerTicks, MeasurementOfNoTimeKeepsTheLastFps) {
    for (int i = 0; i < 20; ++i)
        tick(0.05);
    // Twenty frames in zero seconds have no rate to compute, so the 20 of the first measurement
    // has to stay.
    for (int i = 0; i < 20; ++i)
        tick(0.0);
    EXPECT_EQ(20, timer.getFps());
}

TEST(Timer, UpdateMeasuresTheRealClock) {
    Timer timer;
    EXPECT_TRUE(timer.isHighResolution());
    Sleep(30);
    timer.update();
    // The lower bound leaves room for a sleep that ends a little early, the upper one for a busy
    // machine.
    EXPECT_GT(timer.getFrameTime(), 0.02f);
    EXPECT_LT(timer.getFrameTime(), 5.0f);
}

TEST(Timer, ProcessWideTimerIsOneObject) {
    EXPECT_EQ(&getTimer(), &getTimer());
}

// The difference is taken modulo 2^32 and read as signed: 5 - 0xFFFFFFFB leaves 10.
TEST(ClockDifference, IsSignedAndSurvivesTheWrapAround) {
    struct Case {
        uint32_t later;
        uint32_t earlier;
        int32_t expected;
    } cases[] = {
        {200, 100, 100},
        {100, 200, -100},
        {5, 0xFFFFFFFBu, 10},          // the clock wrapped between the two readings
        {0, 0xFFFFFFFFu, 1},
        {0xFFFFFFFBu, 5, -10},
        {0x7FFFFFFFu, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, clockDifference(c.later, c.earlier)) << c.later << " - " << c.earlier;
}
