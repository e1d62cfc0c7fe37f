// Loaded sounds: the list shared by name, the buffer description, and the master buffer with
// its duplicates that the sounds borrow and give back.
#include "platform/SoundData.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "platform/SoundFile.h"
#include "platform/SoundInterface.h"

#include <stdlib.h>
#include <string.h>

// Keeps one object per sound name and lends its DirectSound buffers to the sounds. acquire
// registers the data, then setupBuffers decides between streaming and static playback and fills
// the description that every new buffer is made from. Static data fills one master buffer, which
// is never lent, and duplicates it; acquireBuffer pops a duplicate from the free stack and
// returnBuffer pushes it back. Slots below freeCount hold the free duplicates, while created also
// counts those lent out, but not the master. Streams bypass the stack and get a new buffer for
// each play.
TRACE_FILE(L"platform/SoundData.cpp");

#if defined(__i386__)
// Four DWORDs, a 4-byte pointer and a 16-byte GUID make 36; the check is limited to 32-bit x86
// because a wider pointer changes the size.
static_assert(sizeof(DSBUFFERDESC) == 36, "DSBUFFERDESC is 36 bytes");
#endif

namespace {

// The loaded data in load order. At exit only the nodes are freed: the data hold DirectSound
// buffers, which shut-down gives back while the device exists.
struct SoundDataList
{
    SCList<Audio::SoundData> list;
    ~SoundDataList() { list.clear(false); }
};

SCList<Audio::SoundData>& loadedData()
{
    static SoundDataList instance;
    return instance.list;
}

// Takes over the caller's reference even on failure, so the pointer passed in must not be used
// afterwards. The query adds a reference of its own, which leaves exactly one on the result.
IDirectSoundBuffer8* toBuffer8(IDirectSoundBuffer* buffer)
{
    void* queried = nullptr;
    HRESULT result = buffer->QueryInterface(IID_IDirectSoundBuffer8, &queried);
    buffer->Release();
    return SUCCEEDED(result) ? static_cast<IDirectSoundBuffer8*>(queried) : nullptr;
}

} // namespace

Audio::SoundData::SoundData(const File& file, int initial, int maximum, int stepCount)
    : name(file.name), listNode(nullptr), duration(0), position(0), size(0), type(file.type), oggOpen(0),
      source(file.file), memoryData(nullptr), streaming(0), ownsFile(file.ownsFile), initialCount(0),
      maximumCount(0), step(1), masterBuffer(nullptr), freeCount(0), created(0), leadIn(0)
{
    memset(&format, 0, sizeof(format));
    memset(&ogg, 0, sizeof(ogg));
    memset(&description, 0, sizeof(description));
    // The free stack holds at most the maximum, so the other counts stay inside it.
    maximumCount = maximum > 0 ? maximum : 0;
    // Initial 5 with maximum 3 becomes 3, and a negative initial becomes 0. The step is at least
    // 1, so a refill of the stack always asks for something.
    initialCount = initial < 0 ? 0 : (initial > maximumCount ? maximumCount : initial);
    step = stepCount < 1 ? 1 : stepCount;
}

Audio::SoundData::~SoundData()
{
    close();
    releaseBuffers();
    freeStack.freeData();
    free(memoryData);
    memoryData = nullptr;
}

// Reaches only the master and the duplicates on the stack. Since created drops to 0 too, a
// duplicate still lent out would no longer count against the maximum, so sounds must give theirs
// back first.
void Audio::SoundData::releaseBuffers()
{
    for (int i = 0; i < freeCount; ++i)
        if (*freeStack.at(i)) {
            (*freeStack.at(i))->Release();
            *freeStack.at(i) = nullptr;
        }
    freeCount = 0;
    created = 0;
    if (masterBuffer)
        masterBuffer->Release();
    masterBuffer = nullptr;
}

Audio::SoundData* Audio::SoundData::find(const String& wanted)
{
    for (SCList<SoundData>::Node* node = loadedData().getHead(); node; node = node->next)
        if (stringsEqual(node->element->name, wanted))
            return node->element;
    return nullptr;
}

Audio::SoundData* Audio::SoundData::acquire(File* file, int initial, int maximum, int stepCount)
{
    TRACE_HERE();
    if (!file)
        return nullptr;
    // For a name already loaded, the counts are ignored and the record's source is not taken over.
    SoundData* found = find(file->name);
    if (found)
        return found;
    SoundData* data = new (std::nothrow) SoundData(*file, initial, maximum, stepCount);
    if (!data)
        return nullptr;
    // The stack gets its full size here and is not grown later; its capacity is the limit that
    // addDuplicates and returnBuffer check.
    if (data->maximumCount > 0 && !data->freeStack.resize(data->maximumCount)) {
        delete data;
        return nullptr;
    }
    for (int i = 0; i < data->freeStack.getCount(); ++i)
        *data->freeStack.at(i) = nullptr;
    data->listNode = loadedData().append(data);
    if (!data->listNode) {
        delete data;
        return nullptr;
    }
    if (data->source && data->source->isOpen())
        data->open();
    return data;
}

// Needs data that is already open, because size and format decide the buffer's kind and length.
// For static data an existing master is kept, so controls changed by a second call have no effect
// on its duplicates until releaseBuffers has run.
Audio::SoundData* Audio::SoundData::setupBuffers(SoundData* data, bool frequency, bool volume, bool threeD,
                                                 bool withLeadIn)
{
    if (!data)
        return nullptr;
    DSBUFFERDESC& d = data->description;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(DSBUFFERDESC);
    // Global focus keeps the sound audible while another window is active; position notification
    // is what lets a stream learn that a half has been played.
    d.dwFlags = DSBCAPS_LOCDEFER | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY;
    if (volume)
        d.dwFlags |= DSBCAPS_CTRLVOLUME;
    if (threeD)
        d.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    if (frequency)
        d.dwFlags |= DSBCAPS_CTRLFREQUENCY;
    // The limit is 2 * 0x40002 = 524292 bytes: data of exactly that size is still static, one byte
    // more streams.
    if (data->size > streamBufferBytes) {
        d.dwFlags |= DSBCAPS_GETCURRENTPOSITION2;
        d.dwBufferBytes = streamBufferBytes;
        data->streaming = 1;
        data->leadIn = 0;
    } else {
        // 128 samples of silence: 256 bytes at 16 bits, 128 bytes at 8 bits. The buffer grows by
        // the same amount, so no sound data is cut off.
        data->leadIn = withLeadIn ? (data->format.wBitsPerSample / 8) * 128 : 0;
        d.dwBufferBytes = DWORD(data->size + data->leadIn);
        data->streaming = 0;
    }
    // DirectSound accepts an algorithm other than the default only for buffers with 3D control.
    d.guid3DAlgorithm = threeD ? DS3DALG_HRTF_LIGHT : DS3DALG_DEFAULT;
    d.lpwfxFormat = &data->format;
    data->createInitialBuffers();
    return data;
}

void Audio::SoundData::release(File* file)
{
    if (!file)
        return;
    SoundData* data = find(file->name);
    if (!data)
        return;
    // Streams are unregistered and buffers given back before the data goes.
    SoundInterface::detachAllFrom(data);
    // Unlinked before the delete, so that find and the loops over all data cannot meet a destroyed
    // element.
    if (data->listNode)
        data->listNode->unlink();
    data->listNode = nullptr;
    delete data;
}

void Audio::SoundData::createAllInitialBuffers()
{
    for (SCList<SoundData>::Node* node = loadedData().getHead(); node; node = node->next)
        node->element->createInitialBuffers();
}

void Audio::SoundData::trimAllBuffers()
{
    for (SCList<SoundData>::Node* node = loadedData().getHead(); node; node = node->next)
        node->element->trimBuffers();
}

void Audio::SoundData::releaseAllBuffers()
{
    for (SCList<SoundData>::Node* node = loadedData().getHead(); node; node = node->next)
        node->element->releaseBuffers();
}

void Audio::SoundData::destroyAll()
{
    loadedData().deleteAll();
}

int Audio::SoundData::getLoadedCount()
{
    return *loadedData().getCountRef();
}

// Looks at the counts only; making the buffer can still fail afterwards, so acquireBuffer's result
// needs its own check.
bool Audio::SoundData::canProvideBuffer() const
{
    return streaming || freeCount > 0 || created < maximumCount;
}

IDirectSoundBuffer8* Audio::SoundData::newBuffer()
{
    // dwSize stays 0 until setupBuffers has run, which marks a description that cannot be used
    // yet.
    if (description.dwSize == 0)
        return nullptr;
    IDirectSound8* device = Audio::instance.acquireDevice();
    if (!device)
        return nullptr;
    IDirectSoundBuffer* made = nullptr;
    if (FAILED(device->CreateSoundBuffer(&description, &made, nullptr)) || !made)
        return nullptr;
    return toBuffer8(made);
}

// A duplicate shares the master's sample memory but has its own play position, so it needs no
// filling.
IDirectSoundBuffer8* Audio::SoundData::duplicateBuffer(IDirectSoundBuffer8* master)
{
    IDirectSound8* device = Audio::instance.acquireDevice();
    if (!device || !master)
        return nullptr;
    IDirectSoundBuffer* made = nullptr;
    // IDirectSoundBuffer8 extends the layout of IDirectSoundBuffer.
    if (FAILED(device->DuplicateSoundBuffer(reinterpret_cast<IDirectSoundBuffer*>(master), &made)) || !made)
        return nullptr;
    return toBuffer8(made);
}

bool Audio::SoundData::makeMasterBuffer()
{
    if (masterBuffer)
        return true;
    masterBuffer = newBuffer();
    if (!masterBuffer)
        return false;
    // Filled before any duplicate is made: from the start of the data, over the whole buffer with
    // its lead-in, without looping.
    fillBuffer(masterBuffer, 0, 0, int(description.dwBufferBytes), false);
    return true;
}

int Audio::SoundData::addDuplicates(int wanted)
{
    // With 8 slots and 6 free duplicates, a request for 4 is cut to 2. A failed duplication ends
    // the loop early, and created grows only by those really made.
    int room = freeStack.getCount() - freeCount;
    if (wanted > room)
        wanted = room;
    int made = 0;
    for (int i = 0; i < wanted; ++i) {
        IDirectSoundBuffer8* copy = duplicateBuffer(masterBuffer);
        if (!copy)
            break;
        *freeStack.at(freeCount++) = copy;
        ++made;
    }
    created += made;
    return made;
}

void Audio::SoundData::createInitialBuffers()
{
    // Streams make a buffer of their own for every play; a stack would never be used.
    // A resting device is not woken for buffers nobody plays yet: acquireBuffer makes them.
    if (initialCount <= 0 || streaming || !Audio::instance.isActive() || Audio::instance.isResting() || masterBuffer)
        return;
    if (!makeMasterBuffer())
        return;
    addDuplicates(initialCount);
}

IDirectSoundBuffer8* Audio::SoundData::acquireBuffer()
{
    TRACE_HERE();
    if (streaming)
        return newBuffer();
    if (!makeMasterBuffer())
        return nullptr;
    if (freeCount == 0) {
        if (created >= maximumCount)
            return nullptr;
        int wanted = maximumCount - created;
        // With maximum 5, step 2 and 4 duplicates all lent out, one more is made; once 5 are out,
        // the call gives null.
        addDuplicates(step < wanted ? step : wanted);
        if (freeCount == 0)
            return nullptr;
    }
    --freeCount;
    IDirectSoundBuffer8* taken = *freeStack.at(freeCount);
    *freeStack.at(freeCount) = nullptr;
    return taken;
}

void Audio::SoundData::returnBuffer(IDirectSoundBuffer8** holder)
{
    if (!holder || !*holder)
        return;
    // Without a device the call changes nothing, and the holder keeps its pointer.
    if (!Audio::instance.getDevice())
        return;
    IDirectSoundBuffer8* given = *holder;
    // A buffer that does not fit the stack was not taken from it: it is not kept.
    if (streaming || freeCount >= freeStack.getCount())
        given->Release();
    else
        *freeStack.at(freeCount++) = given;
    *holder = nullptr;
}

void Audio::SoundData::trimBuffers()
{
    // With initial 2, step 3 and 6 free, the surplus of 4 allows one step and leaves 3. Each call
    // drops at most one step, never going below the initial count.
    if (freeCount - initialCount < step)
        return;
    for (int i = 0; i < step; ++i) {
        --freeCount;
        IDirectSoundBuffer8* surplus = *freeStack.at(freeCount);
        *freeStack.at(freeCount) = nullptr;
        if (surplus)
            surplus->Release();
    }
    // Lowering created lets acquireBuffer make these duplicates again when demand returns.
    created -= step;
}

HRESULT Audio::SoundData::restoreBuffer(IDirectSoundBuffer8* target)
{
    DWORD status = 0;
    HRESULT result = target->GetStatus(&status);
    if (FAILED(result))
        return result;
    if (!(status & DSBSTATUS_BUFFERLOST))
        return 1;
    // Blocks the caller, trying every 10 ms while the memory stays unavailable. Restore brings
    // back the memory but not the samples, so after a result of 0 the buffer has to be filled
    // again.
    while (target->Restore() == DSERR_BUFFERLOST)
        Sleep(10);
    return 0;
}
