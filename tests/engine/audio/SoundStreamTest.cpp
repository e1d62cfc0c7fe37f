// Streaming on a fake device: the two halves and their notification positions, refills of
// the half left behind on the sound event thread, the end of a stream, looping, pause and
// resume, decoder errors, the limit of 32 streams and unloading data that streams.
#include "AudioTestFixture.h"

using namespace soundtest;
using fakesound::FakeBuffer;

namespace {

const int H = Audio::SoundData::streamHalfBytes;
const DWORD firstNotify = 0x40001;
const DWORD secondNotify = 0x80003;

FakeBuffer* fakeOf(Audio::SoundInterface& sound)
{
    return static_cast<FakeBuffer*>(sound.getBuffer());
}

Bytes slice(const Bytes& bytes, int from, int count)
{
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 8-bit mono WAV data of two and a half halves: read from its file when filling.
Bytes streamPayload()
{
    static Bytes payload = pattern(2 * H + H / 2);
    return payload;
}

Bytes streamWav()
{
    WavFormat format;
    return makeWav(format, streamPayload());
}

// Signals the notification at offset with the play cursor at cursor, then waits until the
// event thread has handled it (refills run under the handler's lock).
::testing::AssertionResult notify(FakeBuffer* buffer, DWORD offset, DWORD cursor)
{
    int before = buffer->positionReads.load();
    if (!buffer->signal(offset, cursor))
        return ::testing::AssertionFailure() << "no notification at " << offset;
    if (!fakesound::waitFor([&] { return buffer->positionReads.load() > before; }))
        return ::testing::AssertionFailure() << "the event thread did not answer";
    Audio::SoundEventHandler::instance().lock();
    Audio::SoundEventHandler::instance().unlock();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(FakeAudio, StreamRefillsTheHalfLeftBehindAndEndsAfterItsLastData)
{
    MemorySource source(streamWav(), L"stream.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    ASSERT_TRUE(data->isStreaming());
    const Bytes& payload = streamPayload();
    Audio::Sound2D sound(data);
    sound.play(false);
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(2 * H, buffer->getSize());
    // Streams play looping through their two halves.
    EXPECT_TRUE(buffer->isLooping());
    std::vector<DSBPOSITIONNOTIFY> positions = buffer->getNotifications();
    ASSERT_EQ(2u, positions.size());
    EXPECT_EQ(firstNotify, positions[0].dwOffset);
    EXPECT_EQ(secondNotify, positions[1].dwOffset);
    EXPECT_EQ(positions[0].hEventNotify, positions[1].hEventNotify);
    EXPECT_EQ(slice(payload, 0, 2 * H), buffer->bytes(0, 2 * H));
    EXPECT_EQ(1, Audio::SoundEventHandler::instance().getCount());
    EXPECT_TRUE(Audio::SoundEventHandler::instance().isRunning());

    // Into the second half: the first half takes the rest of the data, then silence.
    ASSERT_TRUE(notify(buffer, firstNotify, H + 100));
    EXPECT_EQ(slice(payload, 2 * H, H / 2), buffer->bytes(0, H / 2));
    EXPECT_EQ(Bytes(H - H / 2, 0), buffer->bytes(H / 2, H - H / 2));
    EXPECT_EQ(0, sound.getRefillHalf());
    EXPECT_EQ(2 * H, sound.getHalfStart(0));

    // Back into the first half, which holds the last data: the second half is silenced and
    // the stream plays on.
    ASSERT_TRUE(notify(buffer, secondNotify, 100));
    EXPECT_EQ(Bytes(H, 0), buffer->bytes(H, H));
    EXPECT_TRUE(buffer->isPlaying());
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Playing, sound.getState());

    // Into the silence: the buffer stops, and the update ends the sound and the thread.
    ASSERT_TRUE(notify(buffer, firstNotify, H + 100));
    EXPECT_FALSE(buffer->isPlaying());
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Stopped, sound.getState());
    EXPECT_EQ(nullptr, sound.getBuffer());
    EXPECT_EQ(0, Audio::SoundEventHandler::instance().getCount());
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());
    EXPECT_EQ(0u, device->secondaryBuffers().size());

    // The next stream starts the thread again.
    sound.play(false);
    EXPECT_TRUE(Audio::SoundEventHandler::instance().isRunning());
    EXPECT_EQ(slice(payload, 0, 2 * H), fakeOf(sound)->bytes(0, 2 * H));
}

TEST_F(FakeAudio, LoopingStreamWrapsInsideARefill)
{
    MemorySource source(streamWav(), L"loop.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    const Bytes& payload = streamPayload();
    sound.play(true);
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);

    ASSERT_TRUE(notify(buffer, firstNotify, H + 5));
    EXPECT_EQ(concat(slice(payload, 2 * H, H / 2), slice(payload, 0, H - H / 2)), buffer->bytes(0, H));
    ASSERT_TRUE(notify(buffer, secondNotify, 5));
    EXPECT_EQ(slice(payload, H - H / 2, H), buffer->bytes(H, H));
    // A notification that finds the cursor in the half it was last seen in changes nothing.
    int locks = buffer->lockCount.load();
    ASSERT_TRUE(notify(buffer, secondNotify, 7));
    EXPECT_EQ(locks, buffer->lockCount.load());
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Playing, sound.getState());
}

TEST_F(FakeAudio, PausedStreamResumesWithBothHalvesAndItsCursor)
{
    MemorySource source(streamWav(), L"pause.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    const Bytes& payload = streamPayload();
    sound.play(false);
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_TRUE(notify(buffer, firstNotify, H + 500));

    sound.pause();
    EXPECT_EQ(Audio::SoundInterface::Paused, sound.getState());
    EXPECT_EQ(nullptr, sound.getStreamRegistration());
    EXPECT_EQ(0u, device->secondaryBuffers().size());
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());

    sound.resume();
    buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(DWORD(H + 500), buffer->playCursor.load());
    EXPECT_EQ(slice(payload, 2 * H, H / 2), buffer->bytes(0, H / 2));
    EXPECT_EQ(slice(payload, H, H), buffer->bytes(H, H));
    ASSERT_NE(nullptr, sound.getStreamRegistration());

    // The end goes on as before the pause.
    ASSERT_TRUE(notify(buffer, secondNotify, 10));
    ASSERT_TRUE(notify(buffer, firstNotify, H + 10));
    EXPECT_FALSE(buffer->isPlaying());
}

TEST_F(FakeAudio, OggStreamWithADecoderErrorEndsEvenWhenLooping)
{
    // Mono 16-bit: three and a half halves of PCM.
    Bytes damaged = longMonoOgg();
    // Damage a page at four fifths of the file: the first refill meets the hole.
    int pageCount = 0;
    while (oggPageOffset(damaged, pageCount) >= 0)
        ++pageCount;
    int page = oggPageOffset(damaged, pageCount * 4 / 5);
    damaged[size_t(page + 60)] ^= 0x33;
    MemorySource source(damaged, L"damaged.ogg", Audio::File::Ogg);
    Audio::SoundData* data = load(source);
    ASSERT_EQ(Audio::File::Ogg, data->getType());
    ASSERT_TRUE(data->isStreaming());

    Audio::Sound2D sound(data);
    sound.play(true);
    FakeBuffer* buffer = fakeOf(sound);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(H, sound.getHalfStart(1) * 2);

    ASSERT_TRUE(notify(buffer, firstNotify, H + 1));
    ASSERT_TRUE(notify(buffer, secondNotify, 1));
    EXPECT_EQ(Bytes(H, 0), buffer->bytes(H, H));
    ASSERT_TRUE(notify(buffer, firstNotify, H + 1));
    EXPECT_FALSE(buffer->isPlaying());
    Audio::instance.update(nullptr);
    EXPECT_EQ(Audio::SoundInterface::Stopped, sound.getState());
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());
}

TEST_F(FakeAudio, ThirtyThreeStreamsLeaveTheLastPausedAndRecordsMoveDown)
{
    MemorySource source(streamWav(), L"many.wav", Audio::File::Wav);
    Audio::SoundData* data = load(source);
    std::vector<std::unique_ptr<Audio::Sound2D>> sounds;
    for (int i = 0; i < 33; ++i) {
        sounds.emplace_back(new Audio::Sound2D(data));
        sounds.back()->play(false);
    }
    Audio::SoundEventHandler& handler = Audio::SoundEventHandler::instance();
    EXPECT_EQ(32, handler.getCount());
    EXPECT_EQ(Audio::SoundInterface::Paused, sounds[32]->getState());
    EXPECT_EQ(nullptr, sounds[32]->getBuffer());
    EXPECT_EQ(32u, device->secondaryBuffers().size());

    sounds[4]->stop();
    EXPECT_EQ(31, handler.getCount());
    // Every later record moved down one place, its sound knows where, and its event is still
    // the one its buffer signals.
    int index = 1;
    for (int i = 0; i < 32; ++i) {
        if (i == 4)
            continue;
        const Audio::EventInfo* record = sounds[size_t(i)]->getStreamRegistration();
        ASSERT_NE(nullptr, record) << i;
        EXPECT_EQ(sounds[size_t(i)].get(), record->sound) << i;
        EXPECT_EQ(index++, record->index) << i;
        EXPECT_EQ(fakeOf(*sounds[size_t(i)])->getNotifications()[0].hEventNotify, handler.getEvent(record)) << i;
    }
    FakeBuffer* last = fakeOf(*sounds[31]);
    ASSERT_TRUE(notify(last, firstNotify, H + 3));
    EXPECT_EQ(0, sounds[31]->getRefillHalf());
    EXPECT_EQ(slice(streamPayload(), 2 * H, H / 2), last->bytes(0, H / 2));

    // The freed slot takes the waiting sound.
    sounds[32]->resume();
    EXPECT_EQ(Audio::SoundInterface::Playing, sounds[32]->getState());
    EXPECT_EQ(32, handler.getCount());
    sounds.clear();
    EXPECT_EQ(0, handler.getCount());
    EXPECT_FALSE(handler.isRunning());
}

TEST_F(FakeAudio, ReleasingDataStopsItsStreamsFirst)
{
    MemorySource source(streamWav(), L"release.wav", Audio::File::Wav);
    Audio::Sound2D owned(load(source));
    Audio::Sound2D* pooled = Audio::Sound2D::create(Audio::SoundData::find(String(L"release.wav")));
    owned.play(true);
    pooled->play(true);
    EXPECT_EQ(2, Audio::SoundEventHandler::instance().getCount());

    Audio::SoundData::release(&source.record());
    EXPECT_EQ(0, Audio::SoundData::getLoadedCount());
    EXPECT_EQ(0, Audio::SoundEventHandler::instance().getCount());
    EXPECT_FALSE(Audio::SoundEventHandler::instance().isRunning());
    EXPECT_EQ(0u, device->secondaryBuffers().size());
    EXPECT_EQ(Audio::SoundInterface::Stopped, owned.getState());
    EXPECT_EQ(nullptr, owned.getData());
    EXPECT_FALSE(pooled->isInUse());
    // A detached sound no longer starts.
    owned.play(false);
    EXPECT_EQ(Audio::SoundInterface::Stopped, owned.getState());
}

TEST_F(FakeAudio, StreamWithoutNotificationsDoesNotStart)
{
    device->withoutNotify = true;
    MemorySource source(streamWav(), L"mute.wav", Audio::File::Wav);
    Audio::Sound2D sound(load(source));
    sound.play(false);
    EXPECT_EQ(Audio::SoundInterface::Paused, sound.getState());
    EXPECT_EQ(nullptr, sound.getBuffer());
    EXPECT_EQ(0, Audio::SoundEventHandler::instance().getCount());
    EXPECT_EQ(0u, device->secondaryBuffers().size());
}
