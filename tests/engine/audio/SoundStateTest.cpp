// The sound state machine on a fake device: volume mapping and threshold, frequency, the
// pools, null sounds, activation, buffers from the stack, 3D placement and the listener.
#include "AudioTestFixture.h"

#include "core/Camera.h"

using namespace soundtest;
using fakesound::FakeBuffer;

namespace {

// 16-bit at 44,100 Hz, stereo or mono: a static sound held in memory.
Bytes shortWav(int bytes = 44100, int channels = 2)
{
    // The default 44100 bytes are a quarter of a second in stereo, at 4 bytes a frame, and half a
    // second in mono.
    WavFormat format;
    format.channels = uint16_t(channels);
    format.bits = 16;
    format.rate = 44100;
    return makeWav(format, pattern(bytes));
}

FakeBuffer* fakeOf(Audio::SoundInterface& sound)
{
    // The cast holds only while the fake device is installed. A pause or stop drops the buffer, so
    // call this again afterwards instead of keeping the pointer.
    return static_cast<FakeBuffer*>(sound.getBuffer());
}

} // namespace

TEST(SoundVolume, AttenuationIsTheFastSquareRootInHundredthsOfDecibels)
{
    // The expected value is 10000 * (sqrt(volume) - 1), with the volume first clamped to 0..1. For
    // 0.0625 the root is 0.25, which gives -7500. The inputs between 0 and 1 are powers of four,
    // whose roots are exact, so the results can be compared without a tolerance.
    struct Case
    {
        float volume;
        LONG attenuation;
    } cases[] = {{1.0f, 0},       {0.25f, -5000},  {0.0625f, -7500}, {0.015625f, -8750},
                 {0.0f, -10000},  {2.0f, 0},       {-1.0f, -10000},  {1.0f / 64.0f, -8750}};
    for (const Case& c : cases)
        EXPECT_EQ(c.attenuation, Audio::SoundInterface::volumeToAttenuation(c.volume)) << c.volume;
}

TEST_F(FakeAudio, InitSetsUpThePrimaryBufferAndListener)
{
    // The fixture has already called init, so the test only looks at what that call left on the
    // device.
    EXPECT_TRUE(Audio::instance.isInitialised());
    EXPECT_TRUE(Audio::instance.is3D());
    EXPECT_EQ(audioTestWindow(), device->window);
    EXPECT_EQ(DWORD(DSSCL_PRIORITY), device->level);
    EXPECT_EQ(2, device->primaryFormat.nChannels);
    EXPECT_EQ(44100u, device->primaryFormat.nSamplesPerSec);
    EXPECT_EQ(16, device->primaryFormat.wBitsPerSample);
    // Two channels of 16 bits make a block of 4 bytes, and 44100 blocks a second make the 176400
    // bytes checked below.
    EXPECT_EQ(4, device->primaryFormat.nBlockAlign);
    EXPECT_EQ(176400u, device->primaryFormat.nAvgBytesPerSec);
    // A second init keeps the device.
    Audio::instance.init(16, audioTestWindow(), 1, DSSCL_PRIORITY, 44100);
    // The one live buffer is the primary; a second init that did its work again would have created
    // another.
    EXPECT_EQ(1, device->liveBufferCount());
}

TEST_F(FakeAudio, VolumeAtThresholdPausesAndAboveResumes)
{
    MemorySource source(shortWav(), L"volume.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    sound.play(false);
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    ASSERT_TRUE(fakeOf(sound)->isPlaying());
    EXPECT_EQ(0, fakeOf(sound)->volume.load());

    // The root of 0.25 is 0.5, halfway down the scale of 10000. A playing buffer takes the new
    // volume at once, without an update.
    sound.setVolume(0.25f);
    EXPECT_EQ(-5000, fakeOf(sound)->volume.load());

    // Gives the pause a position to remember; a fresh buffer starting at 0 would otherwise look
    // the same as a resumed one.
    fakeOf(sound)->setCursor(1234);
    // 0.0125 is the threshold itself and already counts as too quiet. The sound pauses and hands
    // back its buffer, but keeps its cursor.
    sound.setVolume(0.0125f);
    EXPECT_EQ(Audio::SoundInterface::Paused, sound.getState());
    EXPECT_EQ(nullptr, sound.getBuffer());

    // Just above the threshold is enough to resume, with no call to resume or play.
    sound.setVolume(0.0126f);
    ASSERT_EQ(Audio::SoundInterface::Playing, sound.getState());
    // The new buffer starts where the old one paused, at the new volume.
    EXPECT_EQ(1234u, fakeOf(sound)->playCursor.load());
    // 0.0126 has no exact root, so the expected value comes from the same mapping instead of a
    // literal.
    EXPECT_EQ(Audio::SoundInterface::volumeToAttenuation(0.0126f), fakeOf(sound)->volume.load());

    // Volumes are clamped to 0..1, so 2 is stored as 1. The -1 below is stored as 0, which lies
    // under the threshold and pauses the sound again.
    sound.setVolume(2.0f);
    EXPECT_EQ(1.0f, sound.getVolume());
    sound.setVolume(-1.0f);
    EXPECT_EQ(0.0f, sound.getVolume());
    EXPECT_EQ(Audio::SoundInterface::Paused, sound.getState());
}

TEST_F(FakeAudio, QuietSoundPlaysPausedOrIsReleasedWhenPooled)
{
    MemorySource source(shortWav(), L"quiet.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    // An owned sound waits as Paused, without a buffer, so that a louder volume can still start
    // it. A pooled one is given back by play instead.
    Audio::Sound2D owned(data);
    owned.setVolume(0.01f);
    owned.play(true);
    EXPECT_EQ(Audio::SoundInterface::Paused, owned.getState());
    EXPECT_EQ(nullptr, owned.getBuffer());

    // One value below the threshold and one exactly on it, since both have to count as quiet.
    for (float quiet : {0.01f, 0.0125f}) {
        Audio::Sound2D* pooled = Audio::Sound2D::create(data);
        ASSERT_FALSE(pooled->isNull());
        pooled->setVolume(quiet);
        // A low volume alone does not release a pooled sound; that happens only when play finds it
        // too quiet to start.
        EXPECT_TRUE(pooled->isInUse());
        pooled->play(false);
        EXPECT_FALSE(pooled->isInUse()) << quiet;
        EXPECT_EQ(Audio::SoundInterface::Stopped, pooled->getState());
    }
    // Pool blocks hold 16 sounds. Both rounds returned their slot, and no update has run that
    // could collect the empty block.
    EXPECT_EQ(16, Audio::Sound2D::getFreeCount());
}

TEST_F(FakeAudio, FrequencyFactorScalesTheSampleRate)
{
    MemorySource source(shortWav(), L"frequency.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    // Set before there is a buffer, the factor is kept and applied by play: 1.5 * 44100 = 66150.
    sound.setFrequencyFactor(1.5f);
    sound.play(false);
    EXPECT_EQ(66150u, fakeOf(sound)->frequency.load());
    // A negative factor is clamped to 0. DSBFREQUENCY_ORIGINAL is 0 too, so the buffer goes back
    // to the rate of its data and does not stand still.
    sound.setFrequencyFactor(-3.0f);
    EXPECT_EQ(0.0f, sound.getFrequencyFactor());
    EXPECT_EQ(DWORD(DSBFREQUENCY_ORIGINAL), fakeOf(sound)->frequency.load());
    // Beyond DirectSound's range the buffer refuses and keeps its rate.
    sound.setFrequencyFactor(1e30f);
    EXPECT_EQ(DWORD(DSBFREQUENCY_ORIGINAL), fakeOf(sound)->frequency.load());
}

TEST_F(FakeAudio, PlayedSoundEndsAtTheUpdateAndReturnsToItsPool)
{
    MemorySource source(shortWav(), L"end.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    Audio::Sound2D* sound = Audio::Sound2D::create(data);
    // Keeps the block alive while the test looks at the ended sound.
    Audio::Sound2D* keeper = Audio::Sound2D::create(data);
    ASSERT_FALSE(sound->isNull());
    // Sounds taken from the pool release themselves when they end, so their pointer is good only
    // until then unless something keeps the block alive.
    EXPECT_TRUE(sound->isAutoRelease());
    sound->play(false);
    FakeBuffer* buffer = fakeOf(*sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_FALSE(buffer->isLooping());

    // An update while the buffer is still playing must leave the sound alone; only a buffer that
    // has stopped ends it.
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Playing, sound->getState());
    buffer->finish();
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Stopped, sound->getState());
    EXPECT_FALSE(sound->isInUse());
    EXPECT_EQ(nullptr, sound->getBuffer());
    // The buffer went back onto the data's stack.
    EXPECT_EQ(1, data->getFreeCount());
    // The keeper still occupies a slot, so the update could not collect the block. Once it is
    // released, the next update does.
    EXPECT_EQ(1, Audio::Sound2D::getBlockCount());
    keeper->release();
    Audio::instance.update(nullptr);
    EXPECT_EQ(0, Audio::Sound2D::getBlockCount());
}

TEST_F(FakeAudio, LoopingSoundKeepsPlayingWhenItsBufferStops)
{
    MemorySource source(shortWav(), L"loop.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    sound.play(true);
    EXPECT_TRUE(fakeOf(sound)->isLooping());
    // For a looping sound a stopped buffer is not taken as the end, so only an explicit stop,
    // pause or release finishes it.
    fakeOf(sound)->finish();
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Playing, sound.getState());
}

TEST_F(FakeAudio, SeventeenPooledSoundsTakeTwoBlocksUntilCollected)
{
    MemorySource source(shortWav(), L"pool.wav", Audio::File::Wav);
    // The maximum of 20 buffers has to cover all 17 sounds, because create returns the null sound
    // when the data can provide no buffer.
    Audio::SoundData* data = load(source, false, 0, 20, 4);
    std::vector<Audio::Sound2D*> sounds;
    for (int i = 0; i < 17; ++i) {
        Audio::Sound2D* sound = Audio::Sound2D::create(data);
        ASSERT_FALSE(sound->isNull());
        sound->play(false);
        sounds.push_back(sound);
    }
    // 17 sounds need a second block of 16, which makes 32 slots with 15 of them free.
    EXPECT_EQ(2, Audio::Sound2D::getBlockCount());
    EXPECT_EQ(32, Audio::Sound2D::getFreeStackSize());
    EXPECT_EQ(15, Audio::Sound2D::getFreeCount());
    for (Audio::Sound2D* sound : sounds)
        EXPECT_TRUE(fakeOf(*sound)->isPlaying());

    // The second block empties with its one sound and is collected.
    sounds[16]->stop();
    // Dropped from the list before the update, because that update frees the block the pointer
    // leads into.
    sounds.pop_back();
    Audio::instance.update(nullptr);
    EXPECT_EQ(1, Audio::Sound2D::getBlockCount());
    EXPECT_EQ(16, Audio::Sound2D::getFreeStackSize());
    for (Audio::Sound2D* sound : sounds)
        fakeOf(*sound)->finish();
    // A single update both ends the 16 sounds and collects their block, and none of them stays
    // registered.
    Audio::instance.update(nullptr);
    EXPECT_EQ(0, Audio::Sound2D::getBlockCount());
    EXPECT_EQ(0, Audio::SoundInterface::getRegisteredCount());
}

TEST_F(FakeAudio, BuffersComeFromTheStackUpToTheMaximumAndAreTrimmed)
{
    MemorySource source(shortWav(), L"stack.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, false, 1, 3, 1);
    // Set-up made the master and one duplicate.
    EXPECT_TRUE(data->hasMasterBuffer());
    // The master is not counted among the created buffers; only the duplicates are.
    EXPECT_EQ(1, data->getCreatedCount());
    EXPECT_EQ(1, data->getFreeCount());

    // Four sounds compete for a maximum of three buffers. The first takes the duplicate that is
    // ready, the next two have theirs made, and the fourth gets none.
    Audio::Sound2D a(data), b(data), c(data), d(data);
    a.play(false);
    b.play(false);
    c.play(false);
    EXPECT_EQ(3, data->getCreatedCount());
    EXPECT_FALSE(data->canProvideBuffer());
    // Without a buffer to offer, create returns the null sound at once, while an owned sound may
    // still be played and then waits as Paused.
    EXPECT_TRUE(Audio::Sound2D::create(data)->isNull());
    d.play(false);
    EXPECT_EQ(Audio::SoundInterface::Paused, d.getState());
    EXPECT_EQ(nullptr, d.getBuffer());

    a.stop();
    b.stop();
    c.stop();
    EXPECT_EQ(3, data->getFreeCount());
    // Each call drops at most one free buffer and lowers the created count with it: 3, 2, 1. The
    // last call finds one left and keeps it.
    data->trimBuffers();
    EXPECT_EQ(2, data->getFreeCount());
    EXPECT_EQ(2, data->getCreatedCount());
    data->trimBuffers();
    data->trimBuffers();
    EXPECT_EQ(1, data->getFreeCount());
}

TEST_F(FakeAudio, StaticBufferHoldsTheLeadInThenTheData)
{
    WavFormat format;
    format.bits = 16;
    Bytes payload = pattern(1000);
    MemorySource source(makeWav(format, payload), L"leadin.wav", Audio::File::Wav);
    // Here the first flag leaves out frequency control and the third leaves out 3D, so neither
    // shows in the buffer flags checked below.
    Audio::SoundData* data =
        Audio::SoundData::setupBuffers(Audio::SoundData::acquire(&source.record(), 1, 1, 1), false, true, false, true);
    // The silence in front of the data is 256 bytes for this 16-bit mono sound, which makes the
    // buffer 256 + 1000 = 1256 bytes long.
    EXPECT_EQ(256, data->getLeadIn());
    EXPECT_EQ(1256u, data->getDescription().dwBufferBytes);
    EXPECT_EQ(DWORD(DSBCAPS_LOCDEFER | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME),
              data->getDescription().dwFlags);
    // Set-up creates the master before the duplicates, so it is the first secondary buffer.
    FakeBuffer* master = device->secondaryBuffers().front();
    EXPECT_EQ(Bytes(256, 0), master->bytes(0, 256));
    EXPECT_EQ(payload, master->bytes(256, 1000));
}

TEST_F(FakeAudio, DataAbove0x80004BytesStreams)
{
    WavFormat format;
    // The last size that is still held whole and the first that streams, one byte apart.
    for (int bytes : {0x80004, 0x80005}) {
        // Each size gets its own name, since loaded data can be found by name and the two must not
        // be mixed up.
        MemorySource source(makeWav(format, pattern(bytes)), bytes == 0x80004 ? L"static.wav" : L"stream.wav",
                            Audio::File::Wav);
        Audio::SoundData* data =
            Audio::SoundData::setupBuffers(Audio::SoundData::acquire(&source.record(), 0, 1, 1), true, true, true, true);
        const DSBUFFERDESC& d = data->getDescription();
        EXPECT_EQ(bytes > 0x80004, data->isStreaming());
        EXPECT_EQ(bytes > 0x80004, (d.dwFlags & DSBCAPS_GETCURRENTPOSITION2) != 0);
        // A static buffer is the data plus a lead-in of 128 bytes for this 8-bit format. A
        // streaming buffer has the fixed size of its two halves, however long the data is.
        EXPECT_EQ(bytes > 0x80004 ? 0x80004u : DWORD(bytes + 128), d.dwBufferBytes);
        EXPECT_TRUE(IsEqualGUID(DS3DALG_HRTF_LIGHT, d.guid3DAlgorithm));
        // The position flag is masked out because it differs between the two cases and was checked
        // on its own above.
        EXPECT_EQ(DWORD(0x48100 | DSBCAPS_CTRLVOLUME | 0x20010 | DSBCAPS_CTRLFREQUENCY),
                  d.dwFlags & ~DWORD(DSBCAPS_GETCURRENTPOSITION2));
        // Undoes the acquire while the source still exists; its record goes away at the end of
        // this round.
        Audio::SoundData::release(&source.record());
    }
}

TEST_F(FakeAudio, SetActiveOffPausesAllButExemptSounds)
{
    MemorySource source(shortWav(), L"active.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, false, 0, 8, 2);
    Audio::Sound2D owned(data), exempt(data);
    // The exemption has to be set before the audio is switched off, as that is when the sounds are
    // paused.
    exempt.setPauseExempt(true);
    Audio::Sound2D* pooled = Audio::Sound2D::create(data);
    owned.play(true);
    exempt.play(true);
    pooled->play(true);

    Audio::instance.setActive(false);
    EXPECT_EQ(Audio::SoundInterface::Paused, owned.getState());
    EXPECT_EQ(Audio::SoundInterface::Playing, exempt.getState());
    // A pooled sound is released rather than paused, so resumeAll has nothing to bring back for it
    // later.
    EXPECT_FALSE(pooled->isInUse());
    EXPECT_EQ(Audio::SoundInterface::Stopped, pooled->getState());

    // Switching on again resumes nothing; resumeAll brings the owned sound back.
    Audio::instance.setActive(true);
    EXPECT_EQ(Audio::SoundInterface::Paused, owned.getState());
    Audio::SoundInterface::resumeAll();
    EXPECT_EQ(Audio::SoundInterface::Playing, owned.getState());
    EXPECT_EQ(Audio::SoundInterface::Stopped, pooled->getState());
}

TEST_F(FakeAudio, PlayingNeedsLoadedDataAndActiveAudio)
{
    // These bytes are no WAV file, so the data fails to load. A sound on it stays Stopped, unlike
    // one that only lacks a free buffer and waits as Paused.
    MemorySource broken(pattern(100), L"broken.wav", Audio::File::Wav);
    Audio::Sound2D noData, brokenData(load(broken));
    noData.play(false);
    brokenData.play(false);
    EXPECT_EQ(Audio::SoundInterface::Stopped, noData.getState());
    EXPECT_EQ(Audio::SoundInterface::Stopped, brokenData.getState());

    MemorySource source(shortWav(), L"inactive.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    // Created while the audio is still active, to reach the case where play itself is refused.
    // With the audio off, create would return the null sound straight away, as the last check
    // shows.
    Audio::Sound2D* pooled = Audio::Sound2D::create(data);
    Audio::instance.setActive(false);
    pooled->play(false);
    EXPECT_FALSE(pooled->isInUse());
    EXPECT_TRUE(Audio::Sound2D::create(data)->isNull());
}

TEST(AudioWithoutDevice, EverySoundIsANullSoundThatDoesNothing)
{
    // There is no fixture here, so the test installs the failing creation function, calls init and
    // shutdown itself and clears the function at the end.
    Audio::setCreateFunction(&fakesound::failDevice);
    Audio::instance.init(16, audioTestWindow(), 1, DSSCL_PRIORITY, 44100);
    EXPECT_FALSE(Audio::instance.isActive());
    EXPECT_EQ(nullptr, Audio::instance.getDevice());
    // Switching on cannot make up for a missing device, so the audio stays inactive.
    Audio::instance.setActive(true);
    EXPECT_FALSE(Audio::instance.isActive());

    MemorySource source(shortWav(), L"silent.wav", Audio::File::Wav);
    // Loading does not depend on the device: the type is still recognised, and only the buffers
    // are absent.
    Audio::SoundData* data = Audio::SoundData::setupBuffers(loadFrom(source), true, true, true, false);
    ASSERT_EQ(Audio::File::Wav, data->getType());
    EXPECT_FALSE(data->hasMasterBuffer());

    Audio::Sound2D* flat = Audio::Sound2D::create(data);
    Audio::Sound3D* placed = Audio::Sound3D::create(data);
    // The null sounds are static objects shared by all callers, which is why their addresses can
    // be compared and why no call may change their state.
    EXPECT_EQ(&Audio::Sound2D::nullSound, flat);
    EXPECT_EQ(&Audio::Sound3D::nullSound, placed);
    vec3d somewhere(1, 2, 3);
    // The casts give both pointers one common type, which the braced list needs for its element
    // type to be deduced.
    for (Audio::SoundInterface* sound : {static_cast<Audio::SoundInterface*>(flat),
                                         static_cast<Audio::SoundInterface*>(placed)}) {
        sound->attach(data);
        // The setters return a sound even here, so a chain of calls works without checking for
        // null.
        sound->setVolume(0.3f)->setFrequencyFactor(2.0f)->setPauseExempt(true);
        sound->play(true);
        sound->pause();
        sound->resume();
        sound->stop();
        sound->release();
        EXPECT_TRUE(sound->isNull());
        EXPECT_EQ(nullptr, sound->getData());
        EXPECT_EQ(Audio::SoundInterface::Stopped, sound->getState());
        EXPECT_EQ(1.0f, sound->getVolume());
        EXPECT_EQ(1.0f, sound->getFrequencyFactor());
        EXPECT_FALSE(sound->isPauseExempt());
    }
    // The null sound ignores these as well: it still follows its own position and keeps the usual
    // maximum of 100.
    placed->setPositionSource(&somewhere);
    placed->setDistances(5, 1);
    EXPECT_EQ(&placed->getPosition(), placed->getPositionSource());
    EXPECT_EQ(100.0f, placed->getMaximumDistance());

    // An owned sound made without a device never starts.
    Audio::Sound2D owned(data);
    owned.play(false);
    EXPECT_EQ(Audio::SoundInterface::Stopped, owned.getState());
    Audio::instance.update(nullptr);

    Audio::instance.shutdown();
    Audio::setCreateFunction(nullptr);
}

TEST_F(FakeAudio, Sound3DFollowsItsPositionSource)
{
    MemorySource source(shortWav(44100, 1), L"placed.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, true);
    Audio::Sound3D* sound = Audio::Sound3D::create(data);
    ASSERT_FALSE(sound->isNull());
    EXPECT_EQ(&sound->getPosition(), sound->getPositionSource());
    EXPECT_EQ(100.0f, sound->getMaximumDistance());
    // The minimum distance is a power of the maximum: 100 to the power of 0.1 is about 1.5849.
    EXPECT_NEAR(1.5849f, sound->getMinimumDistance(), 1e-4f);

    sound->getPosition().set(4, 5, 6);
    sound->play(true);
    FakeBuffer* buffer = fakeOf(*sound);
    ASSERT_NE(nullptr, sound->getBuffer3D());
    EXPECT_EQ(4.0f, buffer->position[0]);
    EXPECT_EQ(6.0f, buffer->position[2]);
    EXPECT_EQ(100.0f, buffer->maximumDistance);

    vec3d mover(1, 2, 3);
    // Changing the source of a playing sound moves its buffer at once. Changing the vector behind
    // it, as mover.set does next, takes effect only at the following update.
    sound->setPositionSource(&mover);
    EXPECT_EQ(2.0f, buffer->position[1]);
    mover.set(-7, 8, 9);
    Audio::instance.update(nullptr);
    EXPECT_EQ(-7.0f, buffer->position[0]);
    // The second argument is the exponent: 50 to the power of 0.5 is about 7.0711. Both distances
    // reach the playing buffer without an update.
    sound->setDistances(50, 0.5f);
    EXPECT_EQ(50.0f, buffer->maximumDistance);
    EXPECT_NEAR(7.0711f, buffer->minimumDistance, 1e-3f);

    // Back in the pool and out again, it follows its own position with the usual distances.
    sound->stop();
    Audio::Sound3D* again = Audio::Sound3D::create(data);
    // The slot freed last is handed out first, so this is the same object, and the old source and
    // distances would show if they had not been reset.
    EXPECT_EQ(sound, again);
    EXPECT_EQ(&again->getPosition(), again->getPositionSource());
    EXPECT_EQ(100.0f, again->getMaximumDistance());
    again->release();
}

TEST_F(FakeAudio, ListenerFollowsTheCamera)
{
    Camera camera;
    camera.position.set(1, 2, 3);
    camera.forward.set(0, 0, 1);
    camera.up.set(0, 1, 0);
    Audio::instance.update(&camera);
    const fakesound::FakeListener& listener = device->listener;
    EXPECT_EQ(3.0f, listener.position[2]);
    EXPECT_EQ(1.0f, listener.front[2]);
    EXPECT_EQ(1.0f, listener.top[1]);
    // Position and orientation are each set deferred and then committed together, so the listener
    // never takes one without the other.
    EXPECT_EQ(2, listener.deferredCalls);
    EXPECT_EQ(1, listener.commits);
    // Without a current view the listener stays.
    camera.position.set(9, 9, 9);
    Audio::instance.update(nullptr);
    EXPECT_EQ(3.0f, listener.position[2]);
}

TEST_F(FakeAudio, LostBufferIsRestoredBeforeItPlays)
{
    MemorySource source(shortWav(), L"lost.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source, false, 1, 2, 1);
    // Marks the master and the duplicate alike, so whichever buffer the sound receives has to be
    // restored first.
    for (FakeBuffer* buffer : device->secondaryBuffers())
        buffer->lost = true;
    Audio::Sound2D sound(data);
    sound.play(false);
    ASSERT_NE(nullptr, sound.getBuffer());
    EXPECT_FALSE(fakeOf(sound)->lost.load());
    EXPECT_TRUE(fakeOf(sound)->isPlaying());
}
