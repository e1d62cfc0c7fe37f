// The sound state machine, its volume and frequency, and the registry walks of the
// per-frame update, pause and resume.
#include "platform/SoundInterface.h"

#include "core/CrashTrace.h"
#include "core/FastSqrt.h"
#include "platform/Sound2D.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"
#include "platform/SoundEventHandler.h"

// Runs each sound through stopped, playing and paused, holding a DirectSound buffer only while it
// plays. play() enters by way of Paused and resume(), which borrows and prepares a buffer; pause()
// and stop() give it back, and pause() also keeps the cursor for the next resume(). Volume changes
// drive the same transitions, so an inaudible sound holds no buffer. Constructed sounds join one
// registry, walked to pause, resume, update or detach them. The end-of-stream field is shared with
// the sound event thread and is read under the handler's lock while a stream is registered.
TRACE_FILE(L"platform/SoundInterface.cpp");

namespace {

// The registry of sounds. It never deletes its sounds: at exit it only frees its nodes.
struct SoundRegistry
{
    SCList<Audio::SoundInterface> list;
    ~SoundRegistry() { list.clear(false); }
};

// A function-local static is built on first use, so a sound constructed during static
// initialisation already finds a list to join.
SCList<Audio::SoundInterface>& registry()
{
    static SoundRegistry instance;
    return instance.list;
}

bool audible(float volume)
{
    return volume > Audio::SoundInterface::audibleVolume;
}

} // namespace

Audio::SoundInterface::SoundInterface()
    : data(nullptr), streamRegistration(nullptr), registryNode(nullptr), buffer(nullptr), state(Stopped),
      loop(0), pauseExempt(0), halfStart{0, -1}, refillHalf(1), lastHalf(0), streamPosition(-1), volume(1.0f),
      frequencyFactor(1.0f), savedCursor(0), endOfData(StreamGoesOn), autoRelease(0), null(0)
{
    registerSelf();
}

// Delegating to the default constructor registers the sound exactly once.
Audio::SoundInterface::SoundInterface(SoundData* data) : SoundInterface()
{
    this->data = data;
}

Audio::SoundInterface::SoundInterface(NullTag)
    : data(nullptr), streamRegistration(nullptr), registryNode(nullptr), buffer(nullptr), state(Stopped),
      loop(0), pauseExempt(0), halfStart{0, -1}, refillHalf(1), lastHalf(0), streamPosition(-1), volume(1.0f),
      frequencyFactor(1.0f), savedCursor(0), endOfData(StreamGoesOn), autoRelease(0), null(1)
{
}

Audio::SoundInterface::~SoundInterface()
{
    if (null)
        return;
    // The derived part is already destroyed here, so the release() and releaseBuffer() reached
    // through stop() are the base versions, and nothing goes back to a pool from a destructor.
    stop();
    if (registryNode)
        registryNode->unlink();
    registryNode = nullptr;
}

void Audio::SoundInterface::registerSelf()
{
    // Out of memory leaves the sound unregistered: it still plays, but the per-frame update
    // does not see it.
    registryNode = registry().append(this);
}

int Audio::SoundInterface::getRegisteredCount()
{
    return *registry().getCountRef();
}

// Called when a sound starts from Stopped or is attached, but not on resuming from Paused, which
// relies on savedCursor surviving.
void Audio::SoundInterface::resetStreamFields()
{
    halfStart[0] = 0;
    halfStart[1] = -1;
    refillHalf = 1;
    lastHalf = 0;
    streamPosition = -1;
    savedCursor = 0;
    endOfData = StreamGoesOn;
}

// The registry node is left alone, so a reused sound stays registered and is not appended twice.
void Audio::SoundInterface::attach(SoundData* newData)
{
    if (null)
        return;
    volume = 1.0f;
    frequencyFactor = 1.0f;
    data = newData;
    buffer = nullptr;
    state = Stopped;
    loop = 0;
    resetStreamFields();
    autoRelease = 0;
}

void Audio::SoundInterface::play(bool looping)
{
    TRACE_HERE();
    // A playing sound ignores the call altogether, including a different looping argument.
    if (null || state == Playing)
        return;
    // A sound that would only wait unheard is not kept when nobody owns it.
    if (!audible(volume) && autoRelease) {
        release();
        return;
    }
    if (data && data->getType() != 0 && Audio::instance.isActive()) {
        if (state == Stopped)
            resetStreamFields();
        loop = looping ? 1 : 0;
        // resume() acts only on paused sounds, so the state is set first. At volume 0.01, below
        // the 0.0125 limit, the sound stays paused without a buffer until setVolume() raises it.
        state = Paused;
        if (audible(volume))
            resume();
        return;
    }
    if (autoRelease)
        release();
}

void Audio::SoundInterface::resume()
{
    if (null || state != Paused)
        return;
    // On failure the state stays Paused, so a sound that is not auto-release can try again at the
    // next resume().
    if (!buffer && !createBuffer()) {
        if (autoRelease)
            release();
        return;
    }
    state = Playing;
    // A stream's buffer holds only two halves that are refilled in turn, so it must play in a loop
    // even when the sound itself does not.
    startBuffer(loop || (data && data->isStreaming()));
}

void Audio::SoundInterface::pause()
{
    if (null || state != Playing || !buffer)
        return;
    state = Paused;
    DWORD cursor = 0;
    // The cursor has to be read while the buffer is still held. If the call fails, the earlier
    // savedCursor stays.
    if (SUCCEEDED(buffer->GetCurrentPosition(&cursor, nullptr)))
        savedCursor = cursor;
    buffer->Stop();
    releaseBuffer();
    // An auto-release sound does not wait in the paused state: pausing gives it up just as
    // stopping does.
    if (autoRelease)
        release();
}

void Audio::SoundInterface::stop()
{
    if (null || state == Stopped)
        return;
    // Set before anything is released, so a stop() reached again from release() returns at once.
    state = Stopped;
    if (buffer)
        buffer->Stop();
    releaseBuffer();
    if (autoRelease)
        release();
}

Audio::SoundInterface* Audio::SoundInterface::setPauseExempt(bool flag)
{
    if (!null)
        pauseExempt = flag ? 1 : 0;
    return this;
}

Audio::SoundInterface* Audio::SoundInterface::setVolume(float newVolume)
{
    if (null)
        return this;
    // Written so that NaN ends at 0.
    volume = newVolume > 1.0f ? 1.0f : (newVolume > 0.0f ? newVolume : 0.0f);
    // Only a buffer already held is reached here; one acquired by the resume() below gets the
    // volume in createBuffer(). That resume() acts on any paused sound, whatever paused it.
    applyVolume();
    if (audible(volume))
        resume();
    else
        pause();
    return this;
}

Audio::SoundInterface* Audio::SoundInterface::setFrequencyFactor(float factor)
{
    if (null)
        return this;
    frequencyFactor = factor > 0.0f ? factor : 0.0f;
    applyFrequency();
    return this;
}

LONG Audio::SoundInterface::volumeToAttenuation(float v)
{
    float clamped = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
    // With exact roots, volume 1 gives 0, 0.25 gives -10000 + 5000 = -5000 (-50 dB) and 0 gives
    // -10000, DirectSound's minimum.
    return -10000 + LONG(10000.0f * fastSqrt(clamped));
}

void Audio::SoundInterface::applyVolume()
{
    if (!buffer || !Audio::instance.isActive())
        return;
    buffer->SetVolume(volumeToAttenuation(volume));
}

void Audio::SoundInterface::applyFrequency()
{
    if (!buffer || !data || !Audio::instance.isActive())
        return;
    // Example: factor 1.5 on 44100 Hz data asks for 66150 Hz.
    double hertz = double(frequencyFactor) * double(data->getSampleRate());
    // Rates beyond DirectSound's range are refused by the buffer; only keep the conversion
    // defined.
    DWORD value = hertz >= 4294967295.0 ? DWORD(0xFFFFFFFFu) : DWORD(hertz);
    buffer->SetFrequency(value);
}

int Audio::SoundInterface::createBuffer()
{
    TRACE_HERE();
    if (!data)
        return 0;
    IDirectSoundBuffer8* made = data->acquireBuffer();
    if (!made)
        return 0;
    buffer = made;
    // Restoring comes before startStream(), which fills the buffer. If the stream cannot start,
    // the buffer goes straight back, so a failed call holds nothing.
    SoundData::restoreBuffer(buffer);
    if (data->isStreaming() && !startStream()) {
        data->returnBuffer(&buffer);
        return 0;
    }
    applyFrequency();
    applyVolume();
    // Places the cursor at 0 for a fresh start or where pause() left it.
    buffer->SetCurrentPosition(savedCursor);
    return 1;
}

void Audio::SoundInterface::startBuffer(bool looping)
{
    if (buffer)
        buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

void Audio::SoundInterface::releaseBuffer()
{
    // Unregistering comes first, so the event thread has no record left through which to refill a
    // buffer already handed back.
    if (streamRegistration) {
        SoundEventHandler::instance().unregisterStream(streamRegistration);
        streamRegistration = nullptr;
    }
    if (data)
        data->returnBuffer(&buffer);
}

void Audio::SoundInterface::pauseAll()
{
    SCList<SoundInterface>::Node* node = registry().getHead();
    while (node) {
        // Pausing may hand a pooled sound back, never unlink it.
        SCList<SoundInterface>::Node* next = node->next;
        if (!node->element->pauseExempt)
            node->element->pause();
        node = next;
    }
}

void Audio::SoundInterface::resumeAll()
{
    SCList<SoundInterface>::Node* node = registry().getHead();
    while (node) {
        SCList<SoundInterface>::Node* next = node->next;
        if (!node->element->pauseExempt)
            node->element->resume();
        node = next;
    }
}

void Audio::SoundInterface::updateAll()
{
    TRACE_HERE();
    SCList<SoundInterface>::Node* node = registry().getHead();
    while (node) {
        SCList<SoundInterface>::Node* next = node->next;
        SoundInterface* sound = node->element;
        if (sound->state == Playing) {
            DWORD status = 0;
            // A failed query counts as not playing, as does a missing buffer.
            if (sound->buffer && FAILED(sound->buffer->GetStatus(&status)))
                status = 0;
            if (status & DSBSTATUS_PLAYING) {
                sound->tick();
            } else if (!sound->loop || sound->hasStreamStopped()) {
                // A stream stopped at its end (or at a decoder error) ends even when looping.
                sound->releaseBuffer();
                // The state is Stopped before release(), so the sound reaches its pool without a
                // buffer and ready to be attached again.
                sound->state = Stopped;
                if (sound->autoRelease)
                    sound->release();
            }
        }
        node = next;
    }
    // Done after the walk, so whatever collecting does to the registry cannot disturb a saved next
    // pointer.
    MemoryFactory<Sound2D, 16>::collect();
    MemoryFactory<Sound3D, 16>::collect();
}

bool Audio::SoundInterface::anyHoldsBuffer()
{
    for (SCList<SoundInterface>::Node* node = registry().getHead(); node; node = node->next)
        if (node->element->buffer || node->element->streamRegistration)
            return true;
    return false;
}

bool Audio::SoundInterface::hasStreamStopped()
{
    // With no registration the event thread has no record of this sound, so the field can be read
    // without the lock.
    if (!streamRegistration)
        return endOfData == StreamStopped;
    // The event thread writes the field during a refill.
    SoundEventHandler& handler = SoundEventHandler::instance();
    handler.lock();
    bool stopped = endOfData == StreamStopped;
    handler.unlock();
    return stopped;
}

void Audio::SoundInterface::detachAll()
{
    SCList<SoundInterface>& list = registry();
    for (SCList<SoundInterface>::Node* node = list.getHead(); node; node = node->next)
        node->element->stop();
    // A second pass, after every sound has stopped. Clearing registryNode before the list frees
    // its nodes keeps a later destructor from unlinking a freed node.
    for (SCList<SoundInterface>::Node* node = list.getHead(); node; node = node->next) {
        node->element->data = nullptr;
        node->element->registryNode = nullptr;
    }
    list.clear(false);
}

void Audio::SoundInterface::detachAllFrom(SoundData* from)
{
    SCList<SoundInterface>::Node* node = registry().getHead();
    while (node) {
        SCList<SoundInterface>::Node* next = node->next;
        SoundInterface* sound = node->element;
        // Matching sounds stay registered with null data, so play() cannot start them until
        // attach() supplies new data.
        if (sound->data == from) {
            // Stopping unregisters a stream and gives the buffer back while the data exists.
            sound->stop();
            sound->data = nullptr;
        }
        node = next;
    }
}
