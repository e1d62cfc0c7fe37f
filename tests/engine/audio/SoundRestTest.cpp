// The sound device at rest on a fake device: once no sound holds a buffer for the rest delay the
// device and every buffer are released, and the next sound opens the device again and plays
// from freshly filled buffers, also after a pause, a switch-off and a failed reopening.
#include "AudioTestFixture.h"

using namespace soundtest;
using fakesound::FakeBuffer;

namespace {

Bytes restWav(const Bytes& payload, int channels = 2)
{
    WavFormat format;
    format.channels = uint16_t(channels);
    format.bits = 16;
    format.rate = 44100;
    return makeWav(format, payload);
}

FakeBuffer* fakeOf(Audio::SoundInterface& sound)
{
    return static_cast<FakeBuffer*>(sound.getBuffer());
}

class RestingAudio : public FakeAudio
{
protected:
    void SetUp() override
    {
        FakeAudio::SetUp();
        Audio::instance.setRestDelay(0);
    }
    void TearDown() override
    {
        Audio::setCreateFunction(&fakesound::createDevice);
        Audio::instance.setRestDelay(Audio::defaultRestDelay);
        FakeAudio::TearDown();
    }

    // Nothing of the device is held: no buffer, no primary, no listener, no reference.
    void expectReleased()
    {
        EXPECT_TRUE(Audio::instance.isResting());
        EXPECT_EQ(nullptr, Audio::instance.getDevice());
        EXPECT_EQ(0, device->liveBufferCount());
        EXPECT_EQ(0u, device->referenceCount());
        EXPECT_EQ(0, device->listener.references);
    }
};

} // namespace

TEST_F(RestingAudio, QuietDeviceIsReleasedAndTheNextSoundPlaysItsDataAgain)
{
    const Bytes payload = pattern(4000);
    MemorySource source(restWav(payload), L"rest.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, false, 2, 4, 1);
    ASSERT_TRUE(data->hasMasterBuffer());
    Audio::Sound2D sound(data);
    sound.play(false);

    // A playing sound keeps the device.
    EXPECT_FALSE(Audio::instance.rest());
    Audio::instance.update(nullptr);
    EXPECT_FALSE(Audio::instance.isResting());
    EXPECT_TRUE(fakeOf(sound)->isPlaying());

    // It ends; the same update finds nothing held and rests.
    fakeOf(sound)->finish();
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Stopped, sound.getState());
    expectReleased();
    EXPECT_FALSE(data->hasMasterBuffer());
    EXPECT_EQ(0, data->getCreatedCount());
    // Resting stays silent and cheap: updates and a new data's set-up open nothing.
    MemorySource other(restWav(pattern(800)), L"rest-other.wav", Audio::File::Wav);
    load(other, false, 2, 2, 1);
    Audio::instance.update(nullptr);
    expectReleased();

    device->primaryFormat = WAVEFORMATEX();
    sound.play(false);
    EXPECT_FALSE(Audio::instance.isResting());
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->isPlaying());
    EXPECT_EQ(payload, buffer->bytes(0, int(payload.size())));
    // Opened as init opened it: level, primary format, listener.
    EXPECT_EQ(DWORD(DSSCL_PRIORITY), device->level);
    EXPECT_EQ(44100u, device->primaryFormat.nSamplesPerSec);
    EXPECT_EQ(16, device->primaryFormat.wBitsPerSample);
    EXPECT_TRUE(Audio::instance.is3D());
    EXPECT_NE(nullptr, Audio::instance.getListener());
}

TEST_F(RestingAudio, DeviceWaitsTheRestDelayAfterTheLastSound)
{
    MemorySource source(restWav(pattern(4000)), L"delay.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    Audio::instance.setRestDelay(60000);
    sound.play(false);
    fakeOf(sound)->finish();
    Audio::instance.update(nullptr);
    Audio::instance.update(nullptr);
    EXPECT_FALSE(Audio::instance.isResting());
    // The quiet time before a sound does not count after it: the delay starts again.
    Audio::instance.setRestDelay(400);
    Sleep(500);
    sound.play(false);
    Audio::instance.update(nullptr);
    fakeOf(sound)->finish();
    Audio::instance.update(nullptr);
    Audio::instance.update(nullptr);
    EXPECT_FALSE(Audio::instance.isResting());
    Sleep(500);
    Audio::instance.update(nullptr);
    expectReleased();
}

TEST_F(RestingAudio, PausedSoundResumesAtItsCursorAfterTheDeviceRested)
{
    const Bytes payload = pattern(40000);
    MemorySource source(restWav(payload), L"paused.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    sound.play(true);
    fakeOf(sound)->setCursor(12000);
    sound.pause();
    Audio::instance.update(nullptr);
    expectReleased();

    sound.resume();
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(12000u, buffer->playCursor.load());
    EXPECT_TRUE(buffer->isLooping());
    EXPECT_EQ(payload, buffer->bytes(0, int(payload.size())));
}

TEST_F(RestingAudio, SwitchedOffAudioRestsAndSoundsComeBackWhenSwitchedOn)
{
    MemorySource source(restWav(pattern(4000)), L"standby.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, false, 0, 4, 1);
    Audio::Sound2D owned(data);
    owned.play(true);
    // As the program's standby and sound setting do: everything paused, the audio off.
    Audio::SoundInterface::pauseAll();
    Audio::instance.setActive(false);
    Audio::instance.update(nullptr);
    expectReleased();

    Audio::instance.setActive(true);
    Audio::SoundInterface::resumeAll();
    EXPECT_EQ(Audio::SoundInterface::Playing, owned.getState());
    ASSERT_NE(nullptr, fakeOf(owned));
    EXPECT_TRUE(fakeOf(owned)->isPlaying());
    // Pooled sounds made after the rest play as well.
    Audio::Sound2D* pooled = Audio::Sound2D::create(data);
    ASSERT_FALSE(pooled->isNull());
    pooled->play(false);
    EXPECT_EQ(Audio::SoundInterface::Playing, pooled->getState());
}

TEST_F(RestingAudio, ExemptSoundStillPlayingKeepsTheDeviceWhileSwitchedOff)
{
    MemorySource source(restWav(pattern(4000)), L"exempt.wav", Audio::File::Wav);
    Audio::Sound2D exempt(load(source));
    exempt.setPauseExempt(true);
    exempt.play(true);
    Audio::instance.setActive(false);
    Audio::instance.update(nullptr);
    EXPECT_FALSE(Audio::instance.isResting());
    EXPECT_TRUE(fakeOf(exempt)->isPlaying());
}

TEST_F(RestingAudio, FailedReopeningKeepsTheSoundWaitingAndTheNextPlayTriesAgain)
{
    MemorySource source(restWav(pattern(4000)), L"reopen.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    Audio::Sound2D sound(data);
    ASSERT_TRUE(Audio::instance.rest());

    Audio::setCreateFunction(&fakesound::failDevice);
    sound.play(false);
    EXPECT_EQ(Audio::SoundInterface::Paused, sound.getState());
    EXPECT_EQ(nullptr, sound.getBuffer());
    EXPECT_TRUE(Audio::instance.isResting());
    // A pooled sound that cannot start goes back to its pool.
    Audio::Sound2D* pooled = Audio::Sound2D::create(data);
    pooled->play(false);
    EXPECT_FALSE(pooled->isInUse());

    Audio::setCreateFunction(&fakesound::createDevice);
    sound.resume();
    EXPECT_EQ(Audio::SoundInterface::Playing, sound.getState());
    EXPECT_FALSE(Audio::instance.isResting());
}

TEST_F(RestingAudio, ShutDownWhileRestingLeavesNothingAndInitStartsAfresh)
{
    MemorySource source(restWav(pattern(4000)), L"shutdown.wav", Audio::File::Wav);
    load(source, false, 1, 2, 1);
    ASSERT_TRUE(Audio::instance.rest());
    Audio::instance.shutdown();
    EXPECT_FALSE(Audio::instance.isResting());
    EXPECT_FALSE(Audio::instance.isActive());
    EXPECT_EQ(0u, device->referenceCount());
    Audio::instance.init(16, audioTestWindow(), 1, DSSCL_PRIORITY, 44100);
    EXPECT_TRUE(Audio::instance.isActive());
    EXPECT_NE(nullptr, Audio::instance.getDevice());
}
