// Ogg Vorbis loading through libvorbisfile, from memory and from disk: the format, the
// decoded sine, looping, seeking in sample frames, bad streams and decoder errors.
#include "AudioTestFixture.h"

#include "core/File.h"

#include <algorithm>
#include <stdlib.h>

using namespace soundtest;

namespace {

// Checks Ogg decoding through Audio::SoundData against a short sine that is encoded once and
// shared. decodeAll supplies the full PCM data as the reference for partial, looping and disk
// reads. The later tests feed in invalid, damaged and failing sources and check that reads still
// end. The SoundFiles fixture shuts the audio down after each test, which unloads what a test
// leaves loaded.
const int rate = 22050;
const double hertz = 441.0;

// One second of a 441 Hz sine, stereo; encoded once.
const Bytes& stereoSecond()
{
    static Bytes ogg = encodeOgg(2, rate, rate, hertz);
    return ogg;
}

// Rewinds first, so the result does not depend on earlier reads, and cuts the buffer to the bytes
// delivered, so a short read shows up as a wrong size. The read position is left at the end of the
// data.
Bytes decodeAll(Audio::SoundData* data)
{
    Bytes pcm(size_t(data->getSize()));
    data->seek(0);
    pcm.resize(size_t(data->read(pcm.data(), int(pcm.size()), false)));
    return pcm;
}

// The index counts single samples, low byte first: bytes 0x34, 0x12 give 0x1234. In stereo data
// the left sample of frame i is at index 2 * i.
int16_t sample(const Bytes& pcm, int index)
{
    return int16_t(pcm[size_t(2 * index)] | (pcm[size_t(2 * index + 1)] << 8));
}

} // namespace

TEST_F(SoundFiles, OggDecodesFormatLengthAndTheSine)
{
    ASSERT_GT(stereoSecond().size(), 1000u);
    MemorySource source(stereoSecond(), L"sine.ogg", Audio::File::Ogg);
    Audio::SoundData* data = loadFrom(source);
    ASSERT_EQ(Audio::File::Ogg, data->getType());
    const WAVEFORMATEX& f = data->getFormat();
    EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
    EXPECT_EQ(2, f.nChannels);
    EXPECT_EQ(DWORD(rate), f.nSamplesPerSec);
    EXPECT_EQ(16, f.wBitsPerSample);
    EXPECT_EQ(4, f.nBlockAlign);
    EXPECT_EQ(DWORD(rate * 4), f.nAvgBytesPerSec);
    // One second is 22050 frames of 4 bytes (two channels of 16 bits), so 88200 bytes.
    EXPECT_EQ(rate * 4, data->getSize());
    EXPECT_EQ(1000, data->getDuration());

    Bytes pcm = decodeAll(data);
    ASSERT_EQ(size_t(rate * 4), pcm.size());
    // The left channel crosses zero twice per period, and peaks near half scale.
    int crossings = 0;
    int peak = 0;
    for (int i = 1; i < rate; ++i) {
        int16_t a = sample(pcm, 2 * (i - 1));
        int16_t b = sample(pcm, 2 * i);
        if ((a < 0) != (b < 0))
            ++crossings;
        peak = std::max(peak, abs(int(b)));
    }
    // 441 periods make 882 crossings, give or take 26. Vorbis is lossy, so neither the crossings
    // nor the peak can be compared exactly.
    EXPECT_NEAR(2 * hertz, crossings, 2 * hertz * 0.03);
    EXPECT_NEAR(16384, peak, 16384 * 0.2);
}

TEST_F(SoundFiles, OggFromADiskFileDecodesLikeFromMemory)
{
    MemorySource memory(stereoSecond(), L"memory.ogg", Audio::File::Ogg);
    Bytes expected = decodeAll(loadFrom(memory));

    std::wstring path = writeTemporaryFile(L"sine.ogg", stereoSecond());
    ::File* file = new ::File(String(path.c_str()), false, true, true);
    ASSERT_TRUE(file->isOpen());
    Audio::File record(file, Audio::File::Ogg, String(L"disk.ogg"), true);
    Audio::SoundData* data = Audio::SoundData::acquire(&record, 0, 1, 1);
    ASSERT_EQ(Audio::File::Ogg, data->getType());
    EXPECT_EQ(expected, decodeAll(data));
    // Unloading closes the owned file through the decoder.
    Audio::SoundData::release(&record);
    EXPECT_FALSE(file->isOpen());
    // Releasing the record closes the file but leaves the object itself to the test. The disk file
    // is deleted last, once its handle is closed.
    delete file;
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(SoundFiles, OggSeekAndTellCountSampleFrames)
{
    MemorySource source(stereoSecond(), L"seek.ogg", Audio::File::Ogg);
    Audio::SoundData* data = loadFrom(source);
    Bytes all = decodeAll(data);
    // Frame 11025 is half a second in and starts at byte 44100, which is why the expected slice
    // multiplies by 4.
    data->seek(11025);
    EXPECT_EQ(11025, data->tell());
    Bytes part(400);
    EXPECT_EQ(400, data->read(part.data(), 400, false));
    EXPECT_EQ(Bytes(all.begin() + 11025 * 4, all.begin() + 11025 * 4 + 400), part);
    // 400 bytes are 100 frames, so the position moves from 11025 to 11125.
    EXPECT_EQ(11125, data->tell());
}

TEST_F(SoundFiles, OggLoopingReadRestartsAtTheStartAndPlainReadZeroFills)
{
    MemorySource source(stereoSecond(), L"loop.ogg", Audio::File::Ogg);
    Audio::SoundData* data = loadFrom(source);
    Bytes all = decodeAll(data);
    int size = data->getSize();

    data->seek(0);
    Bytes looped(size_t(size + 1000));
    EXPECT_EQ(size + 1000, data->read(looped.data(), size + 1000, true));
    // The 1000 bytes past the end must equal the first 1000, which proves that the loop restarts
    // without a gap.
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 1000), Bytes(looped.begin() + size, looped.end()));

    data->seek(0);
    // Filled with 0xEE so that the zeros found after the data must have been written by read.
    Bytes plain(size_t(size + 1000), 0xEE);
    EXPECT_EQ(size, data->read(plain.data(), size + 1000, false));
    EXPECT_EQ(Bytes(1000, 0), Bytes(plain.begin() + size, plain.end()));
}

// Each source claims to be Ogg but is empty, a plain byte pattern, cut off before the Vorbis
// headers are complete, or a WAV file. Type 0 marks the failed load.
TEST_F(SoundFiles, OggThatIsNotVorbisFailsToTypeZero)
{
    Bytes valid = stereoSecond();
    WavFormat format;
    struct Case
    {
        const wchar_t* name;
        Bytes bytes;
    } cases[] = {{L"empty.ogg", Bytes()},
                 {L"noise.ogg", pattern(5000)},
                 {L"cut.ogg", Bytes(valid.begin(), valid.begin() + 60)},
                 {L"wave.ogg", makeWav(format, pattern(5000))}};
    for (Case& c : cases) {
        MemorySource source(c.bytes, c.name, Audio::File::Ogg);
        Audio::SoundData* data = loadFrom(source);
        EXPECT_EQ(0, data->getType()) << c.name;
        uint8_t out[8];
        // Asks for a looping read on purpose: with no data to repeat it must return 0 and not loop
        // forever.
        EXPECT_EQ(0, data->read(out, 8, true)) << c.name;
        Audio::SoundData::release(&source.record());
    }
}

TEST_F(SoundFiles, OggHoleEndsTheDataEvenWhenLooping)
{
    Bytes damaged = longMonoOgg();
    // Damage a page in the middle: its checksum fails, and the next page shows a hole.
    int pages = 0;
    while (oggPageOffset(damaged, pages) >= 0)
        ++pages;
    int middle = oggPageOffset(damaged, pages / 2);
    // Rules out both a missing page, which gives a negative offset, and the first page at offset
    // 0, whose loss would spoil the open.
    ASSERT_GT(middle, 0);
    // The page checksum covers header and body, so one changed byte invalidates the whole page.
    // XOR with a non-zero value is certain to change it.
    damaged[size_t(middle + 40)] ^= 0x5A;
    MemorySource source(damaged, L"hole.ogg", Audio::File::Ogg);
    Audio::SoundData* data = loadFrom(source);
    ASSERT_EQ(Audio::File::Ogg, data->getType());
    int size = data->getSize();
    // Three times the size is requested, so a loop that carried on past the hole could deliver
    // more than size and fail the check below.
    Bytes out(size_t(3 * size), 0xEE);
    int delivered = data->read(out.data(), 3 * size, true);
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, size);
    // The 0xEE fill has been overwritten with zero at the very end, so the part that was not
    // delivered is cleared.
    EXPECT_EQ(0, out.back());
}

TEST_F(SoundFiles, OggSourceReadErrorEndsAPlainReadAndALoopingReadStillEnds)
{
    FlakySource file(longMonoOgg(), 512);
    Audio::File record(&file, Audio::File::Ogg, String(L"flaky.ogg"), false);
    Audio::SoundData* data = Audio::SoundData::acquire(&record, 0, 1, 1);
    ASSERT_EQ(Audio::File::Ogg, data->getType());
    int size = data->getSize();
    data->seek(0);
    // Set only after the load has succeeded, so the failure strikes during decoding and not while
    // the stream is opened.
    file.failFrom = int(longMonoOgg().size() / 2);
    Bytes out(size_t(size), 0);
    int delivered = data->read(out.data(), size, false);
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, size);
    // Looping goes on from the start after the failed read, and ends.
    EXPECT_EQ(size, data->read(out.data(), size, true));
    // file and record are locals that end with this test, before the fixture's shutdown, so the
    // data that reads through them is released here.
    Audio::SoundData::release(&record);
}
