// Test sound files: WAV building, Ogg Vorbis encoding, memory and flaky sources.
#include "SoundTestFiles.h"

#include <vorbis/vorbisenc.h>

#include <windows.h>

#include <math.h>
#include <string.h>

namespace soundtest {

// Generates sound data for tests and serves it back to the loader. Position-dependent pattern
// bytes become WAV payloads through a builder whose calls append to one buffer in the order made,
// while a sine goes through libvorbisenc and is cut into Ogg pages. MemorySource wraps such bytes
// in a file and a record that loadFrom hands to SoundData::acquire, and FlakySource serves them in
// short or failing reads.
uint8_t patternByte(int i)
{
    // The shifted terms break the 256-byte period of i * 7: index 0 gives 0, 256 gives 1 and 65536
    // gives 13.
    return uint8_t((i * 7) ^ (i >> 8) ^ (i >> 16) * 13);
}

Bytes pattern(int count, int start)
{
    Bytes result(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        result[size_t(i)] = patternByte(start + i);
    return result;
}

namespace {

void put16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(Bytes& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

WavBuilder& WavBuilder::riff(const char* form)
{
    putTag(content, "RIFF");
    put32(content, 0);
    putTag(content, form);
    return *this;
}

WavBuilder& WavBuilder::fmt(const WavFormat& f, uint32_t chunkSize)
{
    // Zero selects the computed value: 16-bit stereo at 44100 gives a block of 2 * 16 / 8 = 4
    // bytes and an average of 176400. The average follows an overridden block size too.
    uint16_t blockAlign = f.blockAlign ? f.blockAlign : uint16_t(f.channels * f.bits / 8);
    uint32_t average = f.averageBytes ? f.averageBytes : blockAlign * f.rate;
    putTag(content, "fmt ");
    put32(content, chunkSize);
    put16(content, f.tag);
    put16(content, f.channels);
    put32(content, f.rate);
    put32(content, average);
    put16(content, blockAlign);
    put16(content, f.bits);
    for (uint32_t i = 16; i < chunkSize; ++i)
        content.push_back(0);
    return *this;
}

WavBuilder& WavBuilder::chunk(const char* tag, const Bytes& payload, int64_t sizeField)
{
    putTag(content, tag);
    // The 64-bit parameter keeps 0xFFFFFFFF apart from the default -1, so a header can claim that
    // size. The pad byte is not counted: a 13-byte payload writes 13 and occupies 14.
    put32(content, sizeField >= 0 ? uint32_t(sizeField) : uint32_t(payload.size()));
    content.insert(content.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        content.push_back(0);
    return *this;
}

WavBuilder& WavBuilder::raw(const Bytes& bytes)
{
    content.insert(content.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes WavBuilder::bytes() const
{
    // Patching a copy leaves content untouched, so the builder can go on afterwards. With 64 data
    // bytes and a 16-byte format chunk the file has 108 bytes and a RIFF size of 100.
    Bytes result = content;
    if (result.size() >= 8 && memcmp(result.data(), "RIFF", 4) == 0) {
        uint32_t riffSize = uint32_t(result.size() - 8);
        for (int i = 0; i < 4; ++i)
            result[size_t(4 + i)] = uint8_t(riffSize >> (8 * i));
    }
    return result;
}

Bytes makeWav(const WavFormat& format, const Bytes& payload)
{
    return WavBuilder().riff().fmt(format).data(payload).bytes();
}

Bytes encodeOgg(int channels, int rate, int frames, double hertz, double amplitude)
{
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 20240601);

    ogg_page page;
    // A page points into memory of the stream, so its bytes are copied out before the next call on
    // that stream.
    auto appendPage = [&out, &page]() {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing ends the page after the three headers, so that audio packets begin on a fresh page
    // as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage();

    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage();
            }
        }
    };

    const int step = 4096;
    for (int done = 0; done < frames; done += step) {
        int n = frames - done < step ? frames - done : step;
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int i = 0; i < n; ++i) {
            float v = float(amplitude * sin(2.0 * 3.14159265358979 * hertz * double(done + i) / double(rate)));
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = v;
        }
        vorbis_analysis_wrote(&dsp, n);
        drain();
    }
    // Writing zero frames marks the end of the input, which releases the remaining blocks and
    // flags the last packet.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

const Bytes& longMonoOgg()
{
    // Mono 16-bit PCM takes 2 bytes a frame, so 7/4 of a half counted in frames is 3.5 halves in
    // bytes.
    static Bytes ogg = encodeOgg(1, 22050, 7 * Audio::SoundData::streamHalfBytes / 4, 300.0);
    return ogg;
}

int oggPageOffset(const Bytes& ogg, int n)
{
    // n drops only on a match, because && skips the decrement otherwise. Writing i + 4 rather than
    // size - 4 keeps inputs under 4 bytes from wrapping around.
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (memcmp(ogg.data() + i, "OggS", 4) == 0 && n-- == 0)
            return int(i);
    return -1;
}

// Members initialise in declaration order, so copy must stay declared ahead of fileArray, and
// fileArray ahead of fileRecord. The record does not own the file; the unique_ptr does.
MemorySource::MemorySource(const Bytes& bytes, const wchar_t* name, int type)
    : copy(bytes),
      fileArray(new FileArray(copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()), false)),
      fileRecord(fileArray.get(), type, String(name), false)
{
}

FlakySource::FlakySource(const Bytes& bytes, int chunk) : content(bytes), chunk(chunk)
{
    opened = 1;
}

int32_t FlakySource::read(void* buffer, int32_t count)
{
    // Only the start of a read is tested: with failFrom 100, a read at 90 may still return 50
    // bytes, and the next one fails.
    if (failFrom >= 0 && position >= failFrom)
        return -1;
    int32_t left = int32_t(content.size()) - position;
    int32_t n = count < chunk ? count : chunk;
    if (n > left)
        n = left;
    if (n <= 0)
        return 0;
    memcpy(buffer, content.data() + position, size_t(n));
    position += n;
    return n;
}

int32_t FlakySource::seek(int32_t offset, int32_t origin)
{
    int32_t base = origin == SeekCurrent ? position : (origin == SeekEnd ? int32_t(content.size()) : 0);
    int32_t target = base + offset;
    // Seeking exactly to the end is allowed; a refused seek leaves the position as it was.
    if (target < 0 || target > int32_t(content.size()))
        return -1;
    position = target;
    return position;
}

Audio::SoundData* loadFrom(MemorySource& source)
{
    return Audio::SoundData::acquire(&source.record(), 0, 3, 1);
}

std::wstring temporaryFolder()
{
    static std::wstring folder;
    if (folder.empty()) {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // The process id keeps test programs running at the same time apart. The trailing
        // backslash lets callers append a bare file name.
        folder = std::wstring(base) + L"audio-tests-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder;
}

std::wstring writeTemporaryFile(const wchar_t* name, const Bytes& bytes)
{
    std::wstring path = temporaryFolder() + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    // The path comes back even when the file could not be created, so a caller learns of that on
    // opening it.
    return path;
}

} // namespace soundtest
