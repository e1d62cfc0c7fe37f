// Sound sources: the file record, the RIFF WAVE PCM reader, the Ogg Vorbis decoder through
// libvorbisfile, and reading, seeking and closing a loaded source.
#include "platform/SoundFile.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "platform/SoundData.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

// Turns a WAV or Ogg Vorbis source into a PCM format, a byte size and a duration, then delivers
// PCM bytes on request. open() picks the parser by type; if parsing fails, the type becomes None,
// after which read() yields only zero bytes and seek() does nothing. Short WAV data are copied
// into memory, longer data stay in the file and are read at the file's own cursor, and Ogg data
// pass through libvorbisfile, which reaches the source by callbacks given the SoundData as
// context. Reading, seeking and telling share one cursor and nothing here locks it, so callers
// must serialise these calls.
TRACE_FILE(L"platform/SoundFile.cpp");

namespace {

uint16_t readLe16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Exactly count bytes, or false.
bool readExact(FileInterface* file, void* destination, int32_t count)
{
    return file->read(destination, count) == count;
}

// DirectSound's range of sample rates.
const uint32_t minimumRate = DSBFREQUENCY_MIN;
const uint32_t maximumRate = DSBFREQUENCY_MAX;

// Negative values become 0 and values above INT_MAX become INT_MAX, so a duration in milliseconds
// stops at about 2.1 million seconds instead of wrapping.
int clampToInt(int64_t value)
{
    return value > INT_MAX ? INT_MAX : (value < 0 ? 0 : int(value));
}

} // namespace

Audio::File::File(FileInterface* file, int type, const String& name, bool ownsFile)
    : file(file), type(type), name(name), ownsFile(ownsFile ? 1 : 0)
{
}

int Audio::File::typeFromExtension(const String& path)
{
    if (path.hasExtension(L"wav"))
        return Wav;
    if (path.hasExtension(L"ogg"))
        return Ogg;
    return None;
}

void Audio::File::close()
{
    // The type doubles as the open flag: the first call sets it to None, so a second call returns
    // here and cannot close the file twice.
    if (type == None)
        return;
    if (ownsFile && file)
        file->close();
    file = nullptr;
    name = String();
    type = None;
}

void Audio::SoundData::open()
{
    bool parsed = false;
    if (type == File::Wav)
        parsed = parseWav();
    else if (type == File::Ogg)
        parsed = openOgg();
    if (parsed)
        return;
    if (type != File::None)
        DebugLog::write(L"Sound: %s could not be read\n", name.getText());
    type = File::None;
    size = 0;
    // Clearing the pointer keeps a later close() from closing an owned source again. A source that
    // is not owned stays open for its owner.
    if (ownsFile && source) {
        source->close();
        source = nullptr;
    }
}

bool Audio::SoundData::parseWav()
{
    TRACE_HERE();
    int32_t fileSize = source->size();
    uint8_t bytes[16];
    // The first 8 bytes are skipped unchecked; only the form type that follows them is compared.
    if (source->seek(8, SeekStart) != 8 || !readExact(source, bytes, 4) || memcmp(bytes, "WAVE", 4) != 0)
        return false;
    // The "fmt " tag is not tested; its chunk must be the 16-byte PCM format.
    if (!readExact(source, bytes, 8) || readLe32(bytes + 4) != 16)
        return false;
    if (!readExact(source, bytes, 16))
        return false;
    format.wFormatTag = readLe16(bytes);
    format.nChannels = readLe16(bytes + 2);
    format.nSamplesPerSec = readLe32(bytes + 4);
    format.nAvgBytesPerSec = readLe32(bytes + 8);
    format.nBlockAlign = readLe16(bytes + 12);
    format.wBitsPerSample = readLe16(bytes + 14);
    format.cbSize = 0;
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    // The header's own counts must agree, so no later division or buffer size is wrong.
    if (format.nChannels < 1 || format.nChannels > 2 || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16))
        return false;
    if (format.nSamplesPerSec < minimumRate || format.nSamplesPerSec > maximumRate)
        return false;
    // Example: 16-bit stereo at 44100 Hz needs a block of 4 bytes and 176400 bytes per second.
    // With the channel, width and rate tests above, this also keeps the byte rate above zero for
    // the duration's division.
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8 ||
        format.nAvgBytesPerSec != format.nBlockAlign * format.nSamplesPerSec)
        return false;

    uint8_t tag[4];
    if (!readExact(source, tag, 4))
        return false;
    if (tag[0] == 'f' && memcmp(tag, "fact", 4) != 0)
        return true;
    if (memcmp(tag, "fact", 4) == 0) {
        // The eight bytes skipped are the chunk's size field and a four-byte body; the size itself
        // is not read.
        if (source->seek(8, SeekCurrent) < 0 || !readExact(source, tag, 4))
            return false;
    }
    if (memcmp(tag, "data", 4) != 0)
        return true;
    if (!readExact(source, bytes, 4))
        return false;
    uint32_t dataSize = readLe32(bytes);
    int32_t dataStart = source->tell();
    // The size must lie inside the file.
    if (dataStart < 0 || dataStart > fileSize || dataSize > uint32_t(fileSize - dataStart))
        return false;
    size = int(dataSize);
    // From here position has two meanings: the read offset within memoryData for data held in
    // memory, or the file offset of the first data byte for data left in the file. In the second
    // case it stays fixed and the file's cursor does the moving.
    if (size < wavMemoryLimit) {
        if (size > 0) {
            memoryData = static_cast<uint8_t*>(malloc(size_t(size)));
            if (!memoryData || !readExact(source, memoryData, size)) {
                free(memoryData);
                memoryData = nullptr;
                size = 0;
                return false;
            }
        }
        position = 0;
    } else {
        position = dataStart;
    }
    // The division comes first, so the result is in whole seconds: 250000 bytes at 176400 bytes
    // per second give 1000 ms.
    duration = clampToInt(int64_t(size / int(format.nAvgBytesPerSec)) * 1000);
    return true;
}

// Has the shape of fread but returns a byte count, which equals the item count as long as itemSize
// is 1. A request above INT32_MAX is shortened, since the file interface takes a signed 32-bit
// count.
size_t Audio::SoundData::oggRead(void* destination, size_t itemSize, size_t count, void* from)
{
    SoundData* data = static_cast<SoundData*>(from);
    size_t total = itemSize * count;
    if (total == 0)
        return 0;
    int32_t wanted = total > size_t(INT32_MAX) ? INT32_MAX : int32_t(total);
    int32_t got = data->source->read(destination, wanted);
    if (got < 0) {
        // The decoder tells a read error from the end by errno.
        errno = EIO;
        return 0;
    }
    return size_t(got);
}

int Audio::SoundData::oggSeek(void* from, ogg_int64_t offset, int origin)
{
    SoundData* data = static_cast<SoundData*>(from);
    int32_t mode = origin == SEEK_CUR ? SeekCurrent : SeekStart;
    // From the end as the runtime counts it: the kinds of files disagree on SeekEnd.
    if (origin == SEEK_END)
        offset += data->source->size();
    // Tested after the file size was added, because the sum is what gets narrowed to 32 bits. For
    // a 5000-byte file, offset 0 from the end becomes an absolute seek to 5000.
    if (offset > INT32_MAX || offset < INT32_MIN)
        return -1;
    return data->source->seek(int32_t(offset), mode) < 0 ? -1 : 0;
}

int Audio::SoundData::oggClose(void* from)
{
    SoundData* data = static_cast<SoundData*>(from);
    if (data->source)
        data->source->close();
    data->source = nullptr;
    return 0;
}

long Audio::SoundData::oggTell(void* from)
{
    return static_cast<SoundData*>(from)->source->tell();
}

bool Audio::SoundData::openOgg()
{
    TRACE_HERE();
    ov_callbacks callbacks;
    callbacks.read_func = &oggRead;
    callbacks.seek_func = &oggSeek;
    // Without a close callback ov_clear leaves the source open, as a source that is not owned
    // requires.
    callbacks.close_func = ownsFile ? &oggClose : nullptr;
    callbacks.tell_func = &oggTell;
    source->seek(0, SeekStart);
    // On failure libvorbisfile does not call the close callback, so an owned source is left for
    // open() to close.
    if (ov_open_callbacks(this, &ogg, nullptr, 0, callbacks) != 0)
        return false;
    oggOpen = 1;
    vorbis_info* info = ov_info(&ogg, -1);
    ogg_int64_t frames = ov_pcm_total(&ogg, -1);
    // A negative frame total is an error code. The last test guarantees that the decoded size fits
    // the int it is stored in: 60 seconds of stereo at 44100 Hz are 2646000 frames, or 10584000
    // bytes.
    bool usable = info && info->channels >= 1 && info->channels <= 2 && info->rate >= long(minimumRate) &&
                  info->rate <= long(maximumRate) && frames >= 0 && frames * info->channels * 2 <= INT_MAX;
    if (!usable) {
        // An owned file stays open here: open() closes it.
        ogg.callbacks.close_func = nullptr;
        ov_clear(&ogg);
        oggOpen = 0;
        return false;
    }
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(info->channels);
    format.nSamplesPerSec = DWORD(info->rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(info->channels * 2);
    format.nAvgBytesPerSec = DWORD(info->channels * info->rate * 2);
    format.cbSize = 0;
    double seconds = ov_time_total(&ogg, -1);
    duration = seconds > 0.0 ? clampToInt(int64_t(seconds * 1000.0)) : 0;
    position = 0;
    size = int(frames * info->channels * 2);
    return true;
}

void Audio::SoundData::close()
{
    if (type == File::Ogg && oggOpen) {
        // Closes an owned file through the close callback.
        ov_clear(&ogg);
        oggOpen = 0;
    } else if (ownsFile && source) {
        source->close();
    }
    // Dropped even when not owned. A second call then finds neither an open decoder nor a source
    // and does nothing.
    source = nullptr;
}

int Audio::SoundData::read(void* destination, int bytes, bool loop)
{
    if (!destination || bytes <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int delivered = 0;
    if (type == File::Wav)
        delivered = readWav(out, bytes, loop);
    else if (type == File::Ogg && oggOpen)
        delivered = readOgg(out, bytes, loop);
    // The padding is not counted in the result: if 1000 of 4096 bytes were delivered, 3096 are
    // zeroed and 1000 is returned, which is how a caller sees the end.
    if (delivered < bytes)
        memset(out + delivered, 0, size_t(bytes - delivered));
    return delivered;
}

// Example with 100 bytes in memory, position 80 and a looping request for 50: the first pass
// copies 20, the second gets nothing and rewinds, the third copies 30. Without looping it returns
// 20, already rewound, so the next read starts from the beginning. A request that ends exactly at
// the last byte leaves the rewind to the next call.
int Audio::SoundData::readWav(uint8_t* out, int bytes, bool loop)
{
    int delivered = 0;
    bool rewound = false;
    while (delivered < bytes) {
        int wanted = bytes - delivered;
        int got = 0;
        if (!isWavInFile()) {
            int remaining = size - position;
            got = wanted < remaining ? wanted : remaining;
            if (got > 0) {
                memcpy(out + delivered, memoryData + position, size_t(got));
                position += got;
            } else {
                got = 0;
            }
        } else if (source) {
            // Counts the bytes left up to the end of the data chunk, so that chunks stored after
            // it are not played as sound.
            int remaining = position + size - source->tell();
            int asked = wanted < remaining ? wanted : remaining;
            got = asked > 0 ? source->read(out + delivered, asked) : 0;
            if (got < 0)
                got = 0;
        }
        delivered += got;
        if (delivered >= bytes)
            break;
        if (got > 0) {
            rewound = false;
            continue;
        }
        // At the end: rewind; looping data go on from the start unless a rewind just now
        // gave nothing.
        if (rewound)
            break;
        seek(0);
        rewound = true;
        if (!loop)
            break;
    }
    return delivered;
}

int Audio::SoundData::readOgg(uint8_t* out, int bytes, bool loop)
{
    int delivered = 0;
    bool rewound = false;
    while (delivered < bytes) {
        int section = 0;
        // Asks for little-endian, two-byte, signed samples, matching the format set in openOgg().
        // One call may deliver far less than requested, hence the loop.
        long got = ov_read(&ogg, reinterpret_cast<char*>(out + delivered), bytes - delivered, 0, 2, 1, &section);
        if (got > 0) {
            delivered += int(got);
            rewound = false;
            continue;
        }
        // A decoder error (a hole, a read error) ends the data, looping or not.
        if (got < 0 || !loop || rewound)
            break;
        // Reached only when looping, so unlike readWav() a stream that does not loop stays at its
        // end. The rewound flag stops a stream with no data from looping here forever.
        if (ov_pcm_seek(&ogg, 0) != 0)
            break;
        rewound = true;
    }
    return delivered;
}

// The unit depends on the type: bytes from the start of the data for WAV, PCM frames for Ogg.
// tell() answers in the same units. For WAV data in the file starting at 44, target 100 seeks to
// file offset 144; targets past the end are cut to size.
void Audio::SoundData::seek(int target)
{
    if (target < 0)
        target = 0;
    if (type == File::Wav) {
        if (!isWavInFile())
            position = target < size ? target : size;
        else if (source)
            source->seek(position + (target < size ? target : size), SeekStart);
    } else if (type == File::Ogg && oggOpen) {
        ov_pcm_seek(&ogg, target);
    }
}

int Audio::SoundData::tell()
{
    if (type == File::Wav) {
        if (!isWavInFile())
            return position;
        return source ? source->tell() - position : 0;
    }
    if (type == File::Ogg && oggOpen)
        return int(ov_pcm_tell(&ogg));
    return 0;
}
