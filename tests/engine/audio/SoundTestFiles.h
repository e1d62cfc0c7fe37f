// Sound files made by the tests: RIFF WAVE files chunk by chunk, Ogg Vorbis streams encoded
// with libvorbisenc, recognisable PCM patterns, and in-memory sources to load them from.
#pragma once

#include "core/FileArray.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"

#include <memory>
#include <string>
#include <vector>

namespace soundtest {

typedef std::vector<uint8_t> Bytes;

// Byte i of a pattern that differs from its neighbours and from itself one half later.
uint8_t patternByte(int i);
Bytes pattern(int count, int start = 0);

struct WavFormat
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 8;
    // 0: computed from the others.
    uint32_t averageBytes = 0;
    uint16_t blockAlign = 0;
};

// Builds a RIFF WAVE file chunk by chunk; the RIFF size is patched by bytes().
class WavBuilder
{
public:
    WavBuilder& riff(const char* form = "WAVE");
    // A "fmt " chunk of the given size (16 for PCM; more bytes are zeros).
    WavBuilder& fmt(const WavFormat& format, uint32_t chunkSize = 16);
    // Any chunk; odd sizes get their pad byte. sizeField overrides the size written.
    WavBuilder& chunk(const char* tag, const Bytes& payload, int64_t sizeField = -1);
    WavBuilder& data(const Bytes& payload, int64_t sizeField = -1) { return chunk("data", payload, sizeField); }
    WavBuilder& raw(const Bytes& bytes);
    Bytes bytes() const;

private:
    Bytes content;
};

// A whole PCM WAV: RIFF, fmt, data.
Bytes makeWav(const WavFormat& format, const Bytes& payload);

// Ogg Vorbis of a sine of hertz, 16-bit source scaled to amplitude (0..1), encoded at VBR
// quality 0.1.
Bytes encodeOgg(int channels, int rate, int frames, double hertz, double amplitude = 0.5);
// Mono 22,050 Hz Ogg Vorbis of three and a half stream halves of PCM; encoded once.
const Bytes& longMonoOgg();
// Offset of the n-th "OggS" page (0 = first), or -1.
int oggPageOffset(const Bytes& ogg, int n);

// A memory file over a copy of bytes, and its record.
class MemorySource
{
public:
    MemorySource(const Bytes& bytes, const wchar_t* name, int type);
    FileArray* file() { return fileArray.get(); }
    Audio::File& record() { return fileRecord; }

private:
    Bytes copy;
    std::unique_ptr<FileArray> fileArray;
    Audio::File fileRecord;
};

// A file over bytes that serves at most chunk bytes a read, and fails reads from failFrom on.
class FlakySource : public FileInterface
{
public:
    FlakySource(const Bytes& bytes, int chunk);
    int32_t read(void* buffer, int32_t count) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override { return position; }
    int32_t size() override { return int32_t(content.size()); }

    int failFrom = -1;

private:
    Bytes content;
    int chunk;
    int32_t position = 0;
};

// Loads a sound from bytes without any device: acquire with counts (0, 3, 1).
Audio::SoundData* loadFrom(MemorySource& source);

// Folder of temporary files of this test program (made on first use).
std::wstring temporaryFolder();
// Writes bytes to a new file in the temporary folder; its Windows path.
std::wstring writeTemporaryFile(const wchar_t* name, const Bytes& bytes);

} // namespace soundtest
