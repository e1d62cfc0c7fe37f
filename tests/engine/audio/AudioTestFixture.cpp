// Fixtures of the audio tests.
#include "AudioTestFixture.h"

// Runs the engine's audio on a fake sound device and checks after each test that everything was
// given back. SetUp must make the fake current and install its create function before
// Audio::instance.init. The window is never shown; the first call creates it and later calls
// return the same one.
HWND audioTestWindow()
{
    static HWND window = CreateWindowExW(0, L"STATIC", L"audio tests", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    return window;
}

void FakeAudio::SetUp()
{
    device.reset(new fakesound::FakeDevice);
    fakesound::currentDevice = device.get();
    Audio::setCreateFunction(&fakesound::createDevice);
    Audio::instance.init(16, audioTestWindow(), 1, DSSCL_PRIORITY, 44100);
    ASSERT_TRUE(Audio::instance.isActive());
}

void FakeAudio::TearDown()
{
    // Shut down before the counts are checked; device still owns the fake, so they can be read
    // afterwards.
    Audio::instance.shutdown();
    Audio::setCreateFunction(nullptr);
    fakesound::currentDevice = nullptr;
    // Every buffer, the primary and the device were given back; no stream is left.
    EXPECT_EQ(0, device->liveBufferCount());
    EXPECT_EQ(0u, device->referenceCount());
    EXPECT_EQ(0, Audio::SoundEventHandler::instance().getCount());
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());
}

Audio::SoundData* FakeAudio::load(soundtest::MemorySource& source, bool threeD, int initial, int maximum, int step)
{
    Audio::SoundData* data = Audio::SoundData::acquire(&source.record(), initial, maximum, step);
    return Audio::SoundData::setupBuffers(data, true, true, threeD, false);
}
