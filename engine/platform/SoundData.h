// One loaded sound, shared by name: its PCM format, its source (WAV in memory or read from
// its file, or an Ogg Vorbis stream), the buffer description and a stack of ready
// DirectSound buffers that the sounds borrow. Data above streamBufferBytes of PCM stream
// through a buffer of two halves.
#pragma once

#include "core/ArrayHeap.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/AudioDevice.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <stdint.h>

class FileInterface;

class Audio::SoundData
{
public:
    // One half of a streaming buffer; notifications sit on the last byte of each half.
    static constexpr int streamHalfBytes = 0x40002;
    static constexpr int streamBufferBytes = 2 * streamHalfBytes;
    static constexpr DWORD firstNotifyOffset = streamHalfBytes - 1;
    static constexpr DWORD secondNotifyOffset = streamBufferBytes - 1;
    // WAV data below this many bytes is held in memory; larger data is read from its file.
    static constexpr int wavMemoryLimit = 204800;

    // The loaded data named like the record, else a new one loaded from the record's
    // source (whose file and ownership it takes). Null for a null record or when out of
    // memory. A source that fails to parse gives data of type 0 (an owned file is closed).
    static SoundData* acquire(File* file, int initialCount, int maximumCount, int step);
    // Prepares the buffer description (controls as asked, a lead-in of silence for static
    // buffers) and the initial buffers; returns data (null stays null).
    static SoundData* setupBuffers(SoundData* data, bool frequency, bool volume, bool threeD, bool leadIn);
    // Stops and detaches the sounds playing the data named like the record, then unloads it.
    static void release(File* file);
    // The loaded data with that name, or null.
    static SoundData* find(const String& name);
    // Initial buffers, or surplus trimmed, for every loaded data.
    static void createAllInitialBuffers();
    static void trimAllBuffers();
    // Every data releases its master and free buffers (the device rests; no sound holds one).
    static void releaseAllBuffers();
    // Destroys every loaded data (shut-down; the sounds were detached before).
    static void destroyAll();
    static int getLoadedCount();

    ~SoundData();
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    // A buffer to play: a new one per play for streams, else from the free stack (made
    // step at a time up to the maximum). Null when none can be had.
    IDirectSoundBuffer8* acquireBuffer();
    // Takes the holder's buffer back (a stream's is released) and clears the holder.
    void returnBuffer(IDirectSoundBuffer8** holder);
    // The master buffer and the initial duplicates, once, while the audio is active.
    void createInitialBuffers();
    // Releases step free buffers when at least step more than the initial count lie free.
    void trimBuffers();
    // Releases the master and every free buffer; made again on the next acquireBuffer.
    void releaseBuffers();

    // Bytes of PCM delivered into destination (the rest of bytes zeroed). Looping data
    // rewinds at its end and always delivers bytes; a decoder error ends the delivery.
    int read(void* destination, int bytes, bool loop);
    // Positions: bytes for WAV, sample frames for Ogg.
    void seek(int position);
    int tell();
    // Locks offset..offset+bytes of buffer, zeroes the lead-in, seeks (unless seekPosition
    // is -1) and reads the data behind it; the data bytes written, 0 on failure.
    int fillBuffer(IDirectSoundBuffer8* target, int seekPosition, int offset, int bytes, bool loop);
    // 1 when the buffer was not lost, 0 after restoring it, the error of GetStatus.
    static HRESULT restoreBuffer(IDirectSoundBuffer8* target);

    const String& getName() const { return name; }
    int getType() const { return type; }
    const WAVEFORMATEX& getFormat() const { return format; }
    int getSampleRate() const { return int(format.nSamplesPerSec); }
    int getSize() const { return size; }
    int getDuration() const { return duration; }
    bool isStreaming() const { return streaming != 0; }
    // WAV data held in memory (below wavMemoryLimit bytes).
    bool isInMemory() const { return type == 1 && !isWavInFile(); }
    const DSBUFFERDESC& getDescription() const { return description; }
    int getLeadIn() const { return leadIn; }
    int getFreeCount() const { return freeCount; }
    int getCreatedCount() const { return created; }
    int getInitialCount() const { return initialCount; }
    int getMaximumCount() const { return maximumCount; }
    bool hasMasterBuffer() const { return masterBuffer != nullptr; }
    // True when a sound made now could get a buffer: streaming, a free buffer, or fewer
    // made than the maximum.
    bool canProvideBuffer() const;

private:
    SoundData(const File& file, int initialCount, int maximumCount, int step);

    IDirectSoundBuffer8* newBuffer();
    IDirectSoundBuffer8* duplicateBuffer(IDirectSoundBuffer8* master);
    bool makeMasterBuffer();
    // Duplicates of the master onto the free stack, at most count; the number made.
    int addDuplicates(int count);
    void open();
    bool parseWav();
    bool openOgg();
    // WAV data too large for memory: position is then the data's offset in the file.
    bool isWavInFile() const { return size >= wavMemoryLimit; }
    int readWav(uint8_t* destination, int bytes, bool loop);
    int readOgg(uint8_t* destination, int bytes, bool loop);
    void close();

    static size_t oggRead(void* destination, size_t size, size_t count, void* source);
    static int oggSeek(void* source, ogg_int64_t offset, int origin);
    static int oggClose(void* source);
    static long oggTell(void* source);

    String name;
    SCList<SoundData>::Node* listNode;
    WAVEFORMATEX format;
    int duration;
    int position;
    int size;
    int type;
    OggVorbis_File ogg;
    int oggOpen;
    FileInterface* source;
    uint8_t* memoryData;
    int streaming;
    int ownsFile;
    int initialCount;
    int maximumCount;
    int step;
    IDirectSoundBuffer8* masterBuffer;
    ArrayHeap<IDirectSoundBuffer8*> freeStack;
    int freeCount;
    int created;
    DSBUFFERDESC description;
    int leadIn;
};
