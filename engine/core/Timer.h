// The process-wide frame timer: frame time, frames per second, frame counter and the
// animation time factor that movement code multiplies by.
#pragma once

#include <atomic>
#include <cstdint>

// Signed milliseconds from earlier to later on the 32-bit millisecond clock (timeGetTime);
// right across the wrap-around after 49.7 days.
inline int32_t clockDifference(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

class Timer {
public:
    Timer();

    // Chooses the clock: the performance counter when there is one, else milliseconds.
    void reset();
    // One tick; called once per frame by the main loop.
    void update();
    // One tick at the given clock value (update reads the clock and calls this).
    void updateAt(int64_t now);

    bool isHighResolution() const { return highResolution != 0; }
    int64_t getLastCount() const { return lastCount; }
    float getSecondsPerTick() const { return secondsPerTick; }
    float getFrameTime() const { return frameTime; }
    float getTimeFactor() const { return timeFactor; }
    int getFps() const { return fps; }

    // Published by every tick; written by the main thread, readable from any thread.
    static std::atomic<int> frameCounter;
    static std::atomic<float> frameSeconds;
    static std::atomic<int> framesPerSecond;
    // The animation time factor: 1 at a steady 35 frames per second.
    static std::atomic<float> frameFactor;

private:
    int64_t readClock() const;

    int highResolution;
    int64_t lastCount;
    float frameTime;
    float timeFactor;
    float measuredTime;
    float secondsPerTick;
    int measuredFrames;
    int framesPerMeasurement;
    int fps;
};

// The process-wide timer, made on first use.
Timer& getTimer();
