// Frame timer on the performance counter, with the millisecond clock as fall-back.
#include "core/Timer.h"

#include <windows.h>
#include <mmsystem.h>

#include <cmath>

// These statics are copies of the last tick's results, stored by updateAt for other threads. Each
// one is atomic by itself, but they are not stored together, so a reader may see values from two
// neighbouring ticks.
std::atomic<int> Timer::frameCounter{0};
std::atomic<float> Timer::frameSeconds{0.0f};
std::atomic<int> Timer::framesPerSecond{0};
std::atomic<float> Timer::frameFactor{1.0f};

namespace {
const float factorPerSecond = 35.0f;   // factor 1 at 35 frames per second
const float stepDown = 0.92f;          // the factor changes by at most 8 % per tick
const float stepUp = 1.08f;
// The lower limit stays above zero because the step limits are multiples of the previous factor
// and could not grow from zero.
const float minFactor = 0.01f;
const float maxFactor = 4.0f;
const float maxFps = 1.0e9f;           // keeps the conversion to int defined
}

Timer::Timer()
    : highResolution(0), lastCount(0), frameTime(0.0f), timeFactor(1.0f), measuredTime(0.0f),
      secondsPerTick(0.001f), measuredFrames(0), framesPerMeasurement(20), fps(0) {
    reset();
}

// Count and scale are set together, as both must belong to the same clock. The running measurement
// and the time factor are kept.
void Timer::reset() {
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        highResolution = 1;
        lastCount = count.QuadPart;
        secondsPerTick = 1.0f / static_cast<float>(frequency.QuadPart);
    } else {
        highResolution = 0;
        lastCount = timeGetTime();
        secondsPerTick = 0.001f;
    }
}

int64_t Timer::readClock() const {
    if (highResolution) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return count.QuadPart;
    }
    return timeGetTime();
}

void Timer::update() {
    updateAt(readClock());
}

void Timer::updateAt(int64_t now) {
    int64_t delta = highResolution
                        ? now - lastCount
                        : clockDifference(static_cast<uint32_t>(now), static_cast<uint32_t>(lastCount));
    // A clock that went backwards counts as a frame of no time; lastCount still moves to the new
    // value.
    if (delta < 0)
        delta = 0;

    ++measuredFrames;
    frameTime = static_cast<float>(delta) * secondsPerTick;
    measuredTime += frameTime;
    if (measuredFrames >= framesPerMeasurement) {
        // A measurement of no time at all keeps the last figure.
        if (measuredTime > 0.0f) {
            // The rate is averaged over the whole measurement and rounded up: 20 frames in 0.33
            // seconds give 60.6, shown as 61.
            float rate = std::ceil(static_cast<float>(framesPerMeasurement) / measuredTime);
            fps = static_cast<int>(rate < maxFps ? rate : maxFps);
        }
        measuredTime = 0.0f;
        measuredFrames = 0;
    }

    ++frameCounter;
    frameSeconds = frameTime;
    framesPerSecond = fps;

    // A steady 70 frames per second asks for 0.5, but from 1 the first tick only reaches 0.92, and
    // about nine ticks are needed.
    float factor = frameTime * factorPerSecond;
    if (timeFactor != 0.0f) {
        float low = timeFactor * stepDown;
        float high = timeFactor * stepUp;
        factor = factor < low ? low : (factor > high ? high : factor);
    }
    // The fixed limits come after the step limit, so they hold whatever the previous factor was.
    factor = factor < minFactor ? minFactor : (factor > maxFactor ? maxFactor : factor);
    timeFactor = factor;
    frameFactor = factor;

    lastCount = now;
}

Timer& getTimer() {
    static Timer timer;
    return timer;
}
