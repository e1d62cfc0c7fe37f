// RIFF WAVE PCM loading: formats, chunks, hostile headers, memory or file, reading and
// seeking; the file record and the sharing of loaded data by name.
#include "AudioTestFixture.h"

#include "core/File.h"

using namespace soundtest;

namespace {

// Checks how SoundData loads and reads PCM WAV data, using files built in memory and one written
// to disk. Most tests build bytes from a pattern, wrap them in a MemorySource, load them and
// compare what read returns with the matching slice of the pattern. Parameterised suites cover
// valid formats, malformed headers, and payloads on both sides of the in-memory limit. Loaded data
// is shared by record name, so a test that loads several sounds in a loop gives them different
// names or releases each before the next.
struct FormatCase
{
    const char* label;
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;
    int dataBytes;
};

class WavFormats : public SoundFiles, public ::testing::WithParamInterface<FormatCase>
{
};

} // namespace

TEST_P(WavFormats, LoadsFormatSizeDurationAndData)
{
    const FormatCase& c = GetParam();
    WavFormat format;
    format.channels = c.channels;
    format.bits = c.bits;
    format.rate = c.rate;
    Bytes payload = pattern(c.dataBytes);
    MemorySource source(makeWav(format, payload), L"format.wav", Audio::File::Wav);
    Audio::SoundData* data = loadFrom(source);

    ASSERT_NE(nullptr, data);
    ASSERT_EQ(Audio::File::Wav, data->getType());
    const WAVEFORMATEX& f = data->getFormat();
    EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
    EXPECT_EQ(c.channels, f.nChannels);
    EXPECT_EQ(c.bits, f.wBitsPerSample);
    EXPECT_EQ(c.rate, f.nSamplesPerSec);
    EXPECT_EQ(c.channels * c.bits / 8, f.nBlockAlign);
    EXPECT_EQ(c.dataBytes, data->getSize());
    uint32_t average = f.nBlockAlign * c.rate;
    // The integer division comes first, so the expected duration is whole seconds in milliseconds:
    // 176400 bytes of 16-bit mono at 44100 give 2000, and 1001 bytes at 8000 a second give 0.
    EXPECT_EQ(int(c.dataBytes / average) * 1000, data->getDuration());
    EXPECT_TRUE(data->isInMemory());

    // The ten extra bytes start as 0xEE, so finding zeros there later proves that read wrote them.
    Bytes read(size_t(c.dataBytes) + 10, 0xEE);
    EXPECT_EQ(c.dataBytes, data->read(read.data(), int(read.size()), false));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), read.begin()));
    // Past the end the destination is zeroed.
    EXPECT_EQ(Bytes(10, 0), Bytes(read.end() - 10, read.end()));
}

// The labels become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Pcm, WavFormats,
    ::testing::Values(FormatCase{"Mono8", 1, 8, 11025, 22050}, FormatCase{"Stereo8", 2, 8, 22050, 88200},
                      FormatCase{"Mono16", 1, 16, 44100, 176400}, FormatCase{"Stereo16", 2, 16, 44100, 176400},
                      FormatCase{"OddBytes", 1, 8, 8000, 1001}, FormatCase{"Empty", 2, 16, 48000, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

// The fact chunk holds 777 in little-endian order (0x0309), the same as the data size. That size
// is odd, so a pad byte stands between the data and the LIST chunk, and it must not show up in
// getSize or in the bytes read.
TEST_F(SoundFiles, WavFactChunkIsSkippedAndPaddedChunksAfterDataIgnored)
{
    WavFormat format;
    Bytes payload = pattern(777);
    Bytes file = WavBuilder()
                     .riff()
                     .fmt(format)
                     .chunk("fact", Bytes{0x09, 0x03, 0, 0})
                     .data(payload)
                     .chunk("LIST", pattern(13))
                     .bytes();
    MemorySource source(file, L"fact.wav", Audio::File::Wav);
    Audio::SoundData* data = loadFrom(source);
    ASSERT_EQ(Audio::File::Wav, data->getType());
    ASSERT_EQ(777, data->getSize());
    Bytes read(777);
    data->read(read.data(), 777, false);
    EXPECT_EQ(payload, read);
}

// Such a file still counts as a WAV, with type Wav and size 0, unlike the malformed headers below,
// which end with type zero.
TEST_F(SoundFiles, WavWithOtherChunkBeforeDataLoadsEmpty)
{
    WavFormat format;
    // Only "fact" may stand between "fmt " and "data"; a tag beginning with 'f' ends the header.
    const char* tags[] = {"LIST", "fxxx"};
    for (const char* tag : tags) {
        Bytes file = WavBuilder().riff().fmt(format).chunk(tag, pattern(6)).data(pattern(100)).bytes();
        // Each tag gets its own record name, since a repeated name could return the data already
        // loaded for the other tag.
        std::wstring name = L"chunk-" + std::wstring(tag, tag + 4) + L".wav";
        MemorySource source(file, name.c_str(), Audio::File::Wav);
        Audio::SoundData* data = loadFrom(source);
        EXPECT_EQ(Audio::File::Wav, data->getType()) << tag;
        EXPECT_EQ(0, data->getSize()) << tag;
        Audio::SoundData::release(&source.record());
    }
}

namespace {

struct HostileCase
{
    const char* label;
    Bytes file;
};

// Starts from a valid 8-bit mono format and lets change alter it before the header is built.
// Fields left at zero are computed from the altered values, so a changed rate, for example, also
// changes the average. A plain function pointer is enough because the lambdas passed in capture
// nothing.
Bytes hostileWithFormat(void (*change)(WavFormat&))
{
    WavFormat format;
    change(format);
    return makeWav(format, pattern(64));
}

std::vector<HostileCase> hostileCases()
{
    WavFormat pcm;
    // The cuts below count on this layout: 12 bytes of RIFF header, 24 of format chunk, 8 of data
    // header, then 64 of payload, 108 in all.
    Bytes good = makeWav(pcm, pattern(64));
    std::vector<HostileCase> cases;
    cases.push_back({"Empty", Bytes()});
    cases.push_back({"NotWave", WavBuilder().riff("AVI ").fmt(pcm).data(pattern(64)).bytes()});
    cases.push_back({"FormatChunkOf18", WavBuilder().riff().fmt(pcm, 18).data(pattern(64)).bytes()});
    cases.push_back({"FloatFormat", hostileWithFormat([](WavFormat& f) { f.tag = 3; })});
    // Zero channels also make the computed block size and average zero.
    cases.push_back({"NoChannels", hostileWithFormat([](WavFormat& f) { f.channels = 0; })});
    cases.push_back({"SixChannels", hostileWithFormat([](WavFormat& f) { f.channels = 6; })});
    cases.push_back({"TwelveBits", hostileWithFormat([](WavFormat& f) { f.bits = 12; })});
    cases.push_back({"RateZero", hostileWithFormat([](WavFormat& f) { f.rate = 0; })});
    cases.push_back({"RateHuge", hostileWithFormat([](WavFormat& f) { f.rate = 0x7FFFFFFF; })});
    cases.push_back({"AverageZero", hostileWithFormat([](WavFormat& f) {
                         f.averageBytes = 0xFFFFFFFF;
                     })});
    // The average is computed from the overridden block size, giving 3 * 22050 = 66150, so it
    // agrees with the wrong block and only the block disagrees with channels and bits.
    cases.push_back({"BlockAlignWrong", hostileWithFormat([](WavFormat& f) { f.blockAlign = 3; })});
    // Claims one byte more than the 64 that follow.
    cases.push_back({"DataLargerThanFile", WavBuilder().riff().fmt(pcm).data(pattern(64), 65).bytes()});
    // As a signed 32-bit number this size is negative, so a loader comparing signed values could
    // take it for one that fits.
    cases.push_back({"DataSizeNegative", WavBuilder().riff().fmt(pcm).data(pattern(64), 0x80000000u).bytes()});
    cases.push_back({"DataSizeAllOnes", WavBuilder().riff().fmt(pcm).data(pattern(64), 0xFFFFFFFFu).bytes()});
    // The format fields start at offset 20, so 10 of their 16 bytes remain.
    cases.push_back({"CutInFormat", Bytes(good.begin(), good.begin() + 30)});
    // The data tag starts at offset 36, so only its first two letters remain.
    cases.push_back({"CutBeforeDataSize", Bytes(good.begin(), good.begin() + 38)});
    cases.push_back({"CutInData", Bytes(good.begin(), good.end() - 1)});
    return cases;
}

class WavHostile : public SoundFiles, public ::testing::WithParamInterface<HostileCase>
{
};

} // namespace

// A failed load still yields an object rather than null, and reading it must be harmless. The
// looping read is the hard case: with no data to wrap around to, it has to return 0 and still zero
// the buffer. Checking the last byte shows that the fill reached the end.
TEST_P(WavHostile, FailsToTypeZeroAndStaysSilent)
{
    MemorySource source(GetParam().file, L"hostile.wav", Audio::File::Wav);
    Audio::SoundData* data = loadFrom(source);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, data->getType());
    EXPECT_EQ(0, data->getSize());
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(0, data->read(out, 16, true));
    EXPECT_EQ(0, out[15]);
}

INSTANTIATE_TEST_SUITE_P(Headers, WavHostile, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.label); });

namespace {

// A memory file that notes its close.
class ClosingProbe : public FileArray
{
public:
    // The flag belongs to the caller and is written through the pointer, so it must outlive the
    // probe.
    ClosingProbe(Bytes& bytes, bool* closed) : FileArray(bytes.data(), uint32_t(bytes.size()), false), closed(closed) {}
    int32_t close() override
    {
        *closed = true;
        return FileArray::close();
    }

private:
    bool* closed;
};

} // namespace

// Closing is expected during acquire itself, since the flag is checked before release. A borrowed
// file must stay open, because its owner may still use it.
TEST_F(SoundFiles, SourceThatFailsToParseIsClosedWhenOwned)
{
    for (bool owned : {true, false}) {
        Bytes garbage = pattern(200);
        bool closed = false;
        ClosingProbe file(garbage, &closed);
        Audio::File record(&file, Audio::File::Wav, String(owned ? L"owned.wav" : L"borrowed.wav"), owned);
        Audio::SoundData* data = Audio::SoundData::acquire(&record, 0, 1, 1);
        EXPECT_EQ(0, data->getType());
        EXPECT_EQ(owned, closed);
        Audio::SoundData::release(&record);
    }
}

TEST_F(SoundFiles, WavBelow204800BytesIsHeldInMemoryLargerIsReadFromItsFile)
{
    WavFormat format;
    // The constant supplies the sizes while the expectations below use the literal 204800, so
    // changing the constant makes this test fail. The limit is exclusive: 204799 bytes stay in
    // memory and 204800 do not.
    for (int bytes : {Audio::SoundData::wavMemoryLimit - 1, Audio::SoundData::wavMemoryLimit}) {
        Bytes payload = pattern(bytes);
        MemorySource source(makeWav(format, payload), bytes < 204800 ? L"small.wav" : L"large.wav", Audio::File::Wav);
        Audio::SoundData* data = loadFrom(source);
        ASSERT_EQ(Audio::File::Wav, data->getType());
        EXPECT_EQ(bytes < 204800, data->isInMemory()) << bytes;

        // The same bytes either way, also after a seek; tell counts bytes of data.
        data->seek(1000);
        EXPECT_EQ(1000, data->tell());
        Bytes read(5000);
        EXPECT_EQ(5000, data->read(read.data(), 5000, false));
        EXPECT_EQ(Bytes(payload.begin() + 1000, payload.begin() + 6000), read) << bytes;
        EXPECT_EQ(6000, data->tell());
        Audio::SoundData::release(&source.record());
    }
}

namespace {

class WavReads : public SoundFiles, public ::testing::WithParamInterface<int>
{
};

} // namespace

// Both reads start 100 bytes before the end and ask for 300. The looping one returns 300, made of
// the last 100 bytes and the first 200, and leaves the position at 200. The plain one returns 100,
// counting only real data, zeroes the other 200 bytes and goes back to 0.
TEST_P(WavReads, LoopingReadWrapsToTheStartAndPlainReadZeroFillsAndRewinds)
{
    int bytes = GetParam();
    WavFormat format;
    Bytes payload = pattern(bytes);
    MemorySource source(makeWav(format, payload), L"reads.wav", Audio::File::Wav);
    Audio::SoundData* data = loadFrom(source);
    ASSERT_EQ(bytes, data->getSize());

    data->seek(bytes - 100);
    Bytes looped(300);
    EXPECT_EQ(300, data->read(looped.data(), 300, true));
    Bytes expected(payload.end() - 100, payload.end());
    expected.insert(expected.end(), payload.begin(), payload.begin() + 200);
    EXPECT_EQ(expected, looped);
    EXPECT_EQ(200, data->tell());

    data->seek(bytes - 100);
    Bytes plain(300, 0xEE);
    EXPECT_EQ(100, data->read(plain.data(), 300, false));
    EXPECT_EQ(Bytes(payload.end() - 100, payload.end()), Bytes(plain.begin(), plain.begin() + 100));
    EXPECT_EQ(Bytes(200, 0), Bytes(plain.begin() + 100, plain.end()));
    EXPECT_EQ(0, data->tell());

    // A seek past the end stays at the end.
    data->seek(bytes + 5000);
    // Had the seek wrapped around or been ignored, this read would return 10 bytes.
    EXPECT_EQ(0, data->read(plain.data(), 10, false));
}

// One size below the in-memory limit and one above it, so both ways of reading must give the same
// results.
INSTANTIATE_TEST_SUITE_P(MemoryAndFile, WavReads, ::testing::Values(50000, 300000));

TEST_F(SoundFiles, WavReadsFromADiskFile)
{
    WavFormat format;
    format.channels = 2;
    format.bits = 16;
    Bytes payload = pattern(250000);
    std::wstring path = writeTemporaryFile(L"disk.wav", makeWav(format, payload));
    ::File* file = new ::File(String(path.c_str()), false, true, true);
    ASSERT_TRUE(file->isOpen());
    Audio::File record(file, Audio::File::typeFromExtension(String(path.c_str())), String(L"disk.wav"), true);
    Audio::SoundData* data = Audio::SoundData::acquire(&record, 0, 1, 1);
    ASSERT_EQ(Audio::File::Wav, data->getType());
    EXPECT_FALSE(data->isInMemory());
    // Only 10000 of the 250000 bytes lie beyond this point, so the read of 20000 takes its second
    // half from the start of the data, which means seeking back in the disk file past the header.
    data->seek(240000);
    Bytes read(20000);
    EXPECT_EQ(20000, data->read(read.data(), 20000, true));
    Bytes expected(payload.begin() + 240000, payload.end());
    expected.insert(expected.end(), payload.begin(), payload.begin() + 10000);
    EXPECT_EQ(expected, read);
    // Unloading closes the owned file.
    Audio::SoundData::release(&record);
    // Ownership by the record covers closing the file, not freeing the object, so the test deletes
    // it after the release. Deleting the disk file comes last, when no handle should hold it any
    // more.
    delete file;
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// Only the last extension counts, in either case and with or without a folder in front. A bare
// "wav" without a dot has no extension.
TEST(SoundFileRecord, TypeFromExtension)
{
    struct Case
    {
        const wchar_t* name;
        int type;
    } cases[] = {{L"bell.wav", Audio::File::Wav}, {L"C:\\Sounds\\BELL.WAV", Audio::File::Wav},
                 {L"music.ogg", Audio::File::Ogg}, {L"music.Ogg", Audio::File::Ogg},
                 {L"music.mp3", Audio::File::None}, {L"wav", Audio::File::None},
                 {L"archive.ogg.zip", Audio::File::None}, {L"", Audio::File::None}};
    for (const Case& c : cases)
        EXPECT_EQ(c.type, Audio::File::typeFromExtension(String(c.name))) << c.name;
}

TEST(SoundFileRecord, CloseClosesAnOwnedFileAndEmptiesTheRecord)
{
    Bytes bytes = pattern(10);
    bool closed = false;
    ClosingProbe file(bytes, &closed);
    Audio::File record(&file, Audio::File::Wav, String(L"x.wav"), true);
    record.close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Audio::File::None, record.type);
    EXPECT_EQ(0, record.name.getLength());

    // The same probe serves again with its flag reset. Closing empties the record either way, but
    // only an owning record closes the file.
    closed = false;
    Audio::File borrowed(&file, Audio::File::Ogg, String(L"y.ogg"), false);
    borrowed.close();
    EXPECT_FALSE(closed);
    EXPECT_EQ(Audio::File::None, borrowed.type);
}

// The second load returns the object made from the first source, so its size is 100 and not 200.
// The lower-case name makes a separate object, hence a loaded count of 2.
TEST_F(SoundFiles, SameNameSharesTheDataAndCaseMatters)
{
    WavFormat format;
    MemorySource first(makeWav(format, pattern(100)), L"Shared.wav", Audio::File::Wav);
    MemorySource second(makeWav(format, pattern(200)), L"Shared.wav", Audio::File::Wav);
    MemorySource other(makeWav(format, pattern(300)), L"shared.wav", Audio::File::Wav);
    Audio::SoundData* a = loadFrom(first);
    Audio::SoundData* b = loadFrom(second);
    Audio::SoundData* c = loadFrom(other);
    EXPECT_EQ(a, b);
    EXPECT_EQ(100, b->getSize());
    EXPECT_NE(a, c);
    EXPECT_EQ(2, Audio::SoundData::getLoadedCount());

    // Release goes by name, so the second record can unload what the first one loaded. One release
    // is enough here although the name was acquired twice.
    Audio::SoundData::release(&second.record());
    EXPECT_EQ(nullptr, Audio::SoundData::find(String(L"Shared.wav")));
    EXPECT_EQ(c, Audio::SoundData::find(String(L"shared.wav")));
    EXPECT_EQ(nullptr, Audio::SoundData::acquire(nullptr, 0, 1, 1));
}
