// The real DirectSound device (under the test session's PulseAudio null sink): a short
// sound plays and ends, a 3D sound gets its 3D buffer, a long sound streams to its end.
#include "AudioTestFixture.h"

#include <math.h>

using namespace soundtest;

namespace {

// A sine of 16-bit samples at 44,100 Hz, stereo or mono.
Bytes sineWav(int frames, double hertz, int channels = 2)
{
    // The same sample goes to each channel, so a frame takes 2 bytes per channel: 22050 stereo
    // frames make 88200 bytes.
    Bytes pcm;
    pcm.reserve(size_t(frames) * 2 * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        // A peak of 12000 stays well inside the 16-bit range, so the cast cannot overflow.
        int16_t v = int16_t(12000.0 * sin(2.0 * 3.14159265358979 * hertz * i / 44100.0));
        for (int channel = 0; channel < channels; ++channel) {
            // WAV samples are little-endian, so the low byte goes first; the mask keeps the bits
            // of negative samples right.
            pcm.push_back(uint8_t(v & 0xFF));
            pcm.push_back(uint8_t((v >> 8) & 0xFF));
        }
    }
    WavFormat format;
    format.channels = uint16_t(channels);
    format.bits = 16;
    format.rate = 44100;
    return makeWav(format, pcm);
}

class RealAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears a creation function that a fake-device test may have installed, which has to
        // happen before init opens the device.
        Audio::setCreateFunction(nullptr);
        Audio::instance.init(16, audioTestWindow(), 1, DSSCL_PRIORITY, 44100);
        // A skip in SetUp leaves out the test body, but TearDown still runs, so shutdown must cope
        // with a device that never opened.
        if (!Audio::instance.isActive())
            GTEST_SKIP() << "no sound device: these tests need the PulseAudio null sink of the test session";
    }
    void TearDown() override { Audio::instance.shutdown(); }

    // Runs the per-frame update every 10 ms until the sound stops; false after milliseconds.
    bool updateUntilStopped(Audio::SoundInterface& sound, int milliseconds)
    {
        // The sound reaches Stopped inside update, so the condition has to pump it itself. Each
        // try sleeps 9 ms, hence the limit of a tenth: 5000 becomes 500.
        return fakesound::waitFor(
            [&] {
                Audio::instance.update(nullptr);
                Sleep(9);
                return sound.getState() == Audio::SoundInterface::Stopped;
            },
            milliseconds / 10);
    }
};

} // namespace

TEST_F(RealAudio, ShortSoundPlaysItsPositionAdvancesAndItEnds)
{
    // Half a second of sound, 88200 bytes, is small enough to be held whole instead of streamed.
    MemorySource source(sineWav(22050, 440.0), L"real-short.wav", Audio::File::Wav);
    Audio::SoundData* data = Audio::SoundData::setupBuffers(loadFrom(source), true, true, false, true);
    ASSERT_FALSE(data->isStreaming());
    Audio::Sound2D sound(data);
    sound.play(false);
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    IDirectSoundBuffer8* buffer = sound.getBuffer();
    ASSERT_NE(nullptr, buffer);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    // The cursor is compared with a first reading rather than with 0, because play may already
    // have moved it.
    DWORD first = 0;
    buffer->GetCurrentPosition(&first, nullptr);
    EXPECT_TRUE(fakesound::waitFor([&] {
        DWORD now = 0;
        buffer->GetCurrentPosition(&now, nullptr);
        return now > first;
    }, 3000));
    EXPECT_TRUE(updateUntilStopped(sound, 5000));
    // An ended sound gives up its buffer, so the pointer fetched above must not be used from here
    // on.
    EXPECT_EQ(nullptr, sound.getBuffer());
}

TEST_F(RealAudio, Sound3DGetsItsBufferAndFollowsItsSource)
{
    // DirectSound makes 3D buffers of mono data only.
    MemorySource source(sineWav(4410, 300.0, 1), L"real-3d.wav", Audio::File::Wav);
    Audio::SoundData* data =
        Audio::SoundData::setupBuffers(Audio::SoundData::acquire(&source.record(), 2, 4, 2), true, true, true, false);
    // The first count given to acquire, 2, is the number of duplicates made during set-up.
    EXPECT_EQ(2, data->getCreatedCount());
    Audio::Sound3D* sound = Audio::Sound3D::create(data);
    ASSERT_FALSE(sound->isNull());
    // The sound keeps this address and reads the position through it, so the vector has to outlive
    // its use by the sound.
    vec3d where(3, 0, 4);
    sound->setPositionSource(&where);
    sound->play(false);
    ASSERT_NE(nullptr, sound->getBuffer3D());
    D3DVECTOR position = {};
    sound->getBuffer3D()->GetPosition(&position);
    EXPECT_EQ(3.0f, position.x);
    EXPECT_EQ(4.0f, position.z);
}

TEST_F(RealAudio, LongSoundStreamsThroughItsHalvesToTheEnd)
{
    // 5 * H / 8 frames of 4 bytes give about 2.5 * H bytes: both halves are filled once and the
    // first is then refilled with the remaining half of a half.
    const int H = Audio::SoundData::streamHalfBytes;
    // Two and a half halves, played four times as fast.
    MemorySource source(sineWav(5 * H / 8, 220.0), L"real-stream.wav", Audio::File::Wav);
    Audio::SoundData* data = Audio::SoundData::setupBuffers(loadFrom(source), true, true, false, false);
    ASSERT_TRUE(data->isStreaming());
    Audio::Sound2D sound(data);
    // Set before play, the factor is applied when the buffer starts: 4 * 44100 = 176400 Hz, still
    // below DirectSound's limit of 200000.
    sound.setFrequencyFactor(4.0f);
    sound.play(false);
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    ASSERT_NE(nullptr, sound.getStreamRegistration());
    EXPECT_TRUE(Audio::SoundEventHandler::instance().isRunning());

    EXPECT_TRUE(updateUntilStopped(sound, 15000));
    // The first half was refilled with the rest of the data before the end.
    EXPECT_EQ(0, sound.getRefillHalf());
    // The first half now holds the data from offset 2 * H on, since the offsets 0 and H went into
    // the two halves at the start.
    EXPECT_EQ(2 * H, sound.getHalfStart(0));
    // The event thread runs only while a stream is registered, so it ends with this one.
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());
}

TEST_F(RealAudio, SoundAfterTheDeviceRestedPlaysAndEnds)
{
    MemorySource source(sineWav(8820, 440.0), L"real-rest.wav", Audio::File::Wav);
    Audio::SoundData* data = Audio::SoundData::setupBuffers(loadFrom(source), true, true, false, true);
    Audio::Sound2D sound(data);
    // Both rounds use the same sound and data. The second has to open the device again and refill
    // the buffers from the source, which must therefore still be alive.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first play" : "after the rest");
        sound.play(false);
        ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
        // Fetched anew in each round, because resting releases the buffers of the round before.
        IDirectSoundBuffer8* buffer = sound.getBuffer();
        ASSERT_NE(nullptr, buffer);
        DWORD first = 0;
        buffer->GetCurrentPosition(&first, nullptr);
        EXPECT_TRUE(fakesound::waitFor([&] {
            DWORD now = 0;
            buffer->GetCurrentPosition(&now, nullptr);
            return now > first;
        }, 3000));
        EXPECT_TRUE(updateUntilStopped(sound, 5000));
        // Resting is refused while a sound holds a buffer, so this comes after the sound has
        // stopped.
        ASSERT_TRUE(Audio::instance.rest());
        EXPECT_EQ(nullptr, Audio::instance.getDevice());
    }
}
