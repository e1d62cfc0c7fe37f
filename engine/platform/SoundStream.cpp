// Filling buffers, and streaming long sounds through a buffer of two halves: the first fill
// with its two notification positions, and the refill of the half the play cursor has left.
#include "platform/SoundData.h"
#include "platform/SoundEventHandler.h"
#include "platform/SoundInterface.h"

#include "core/CrashTrace.h"

#include <string.h>

TRACE_FILE(L"platform/SoundStream.cpp");

namespace {

const int halfBytes = Audio::SoundData::streamHalfBytes;

// Zeroes bytes at offset of a buffer, so that a stop that comes late plays silence.
void zeroRegion(IDirectSoundBuffer8* target, int offset, int bytes)
{
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(target->Lock(DWORD(offset), DWORD(bytes), &first, &firstBytes, &second, &secondBytes, 0)))
        return;
    if (first)
        memset(first, 0, firstBytes);
    if (second)
        memset(second, 0, secondBytes);
    target->Unlock(first, firstBytes, second, secondBytes);
}

} // namespace

int Audio::SoundData::fillBuffer(IDirectSoundBuffer8* target, int seekPosition, int offset, int bytes, bool loop)
{
    TRACE_HERE();
    if (!target || bytes <= 0 || restoreBuffer(target) < 0)
        return 0;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(target->Lock(DWORD(offset), DWORD(bytes), &first, &firstBytes, &second, &secondBytes, 0)) || !first)
        return 0;
    // One region is asked for; a buffer that gives less is filled only as far as it gave.
    int region = int(firstBytes) < bytes ? int(firstBytes) : bytes;
    int silence = leadIn < region ? leadIn : region;
    uint8_t* out = static_cast<uint8_t*>(first);
    memset(out, 0, size_t(silence));
    if (seekPosition != -1)
        seek(seekPosition);
    int written = read(out + silence, region - silence, loop);
    target->Unlock(first, firstBytes, second, secondBytes);
    return written;
}

bool Audio::SoundInterface::startStream()
{
    TRACE_HERE();
    SoundEventHandler& handler = SoundEventHandler::instance();
    // The data's decoder is shared with the refills on the event thread.
    handler.lock();
    if (handler.isFull()) {
        handler.unlock();
        return false;
    }
    bool fresh = streamPosition == -1;
    int first = data->fillBuffer(buffer, halfStart[0], 0, halfBytes, loop != 0);
    // Where the second half starts is noted, so a resume after the first half was refilled
    // fills the second half with its own data again.
    if (halfStart[1] == -1)
        halfStart[1] = data->tell();
    int second = data->fillBuffer(buffer, halfStart[1], halfBytes, halfBytes, loop != 0);
    if (fresh) {
        streamPosition = data->tell();
        // A sound that ends inside the first fill shows its end in the halves.
        if (first < halfBytes || second == 0)
            endOfData = SilenceAhead;
        else if (second < halfBytes)
            endOfData = LastDataAhead;
    }
    bool notified = false;
    void* queried = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(IID_IDirectSoundNotify, &queried))) {
        IDirectSoundNotify* notify = static_cast<IDirectSoundNotify*>(queried);
        streamRegistration = handler.registerStream(&streamRegistration, this);
        if (streamRegistration) {
            HANDLE event = handler.getEvent(streamRegistration);
            DSBPOSITIONNOTIFY positions[2] = {{SoundData::firstNotifyOffset, event},
                                              {SoundData::secondNotifyOffset, event}};
            notified = SUCCEEDED(notify->SetNotificationPositions(2, positions));
        }
        notify->Release();
    }
    handler.unlock();
    // Unregistering may stop the thread, which must not find the lock held.
    if (!notified && streamRegistration) {
        handler.unregisterStream(streamRegistration);
        streamRegistration = nullptr;
    }
    return notified;
}

void Audio::SoundInterface::refillStream()
{
    TRACE_HERE();
    if (!buffer || !data || !data->isStreaming())
        return;
    DWORD cursor = 0;
    if (FAILED(buffer->GetCurrentPosition(&cursor, nullptr)))
        return;
    int half = int(cursor) >= halfBytes ? 1 : 0;
    if (half == lastHalf)
        return;
    lastHalf = half;
    int other = half == 0 ? 1 : 0;
    switch (endOfData) {
    case LastDataAhead:
        // The cursor now plays the last data; the half behind it is silenced.
        zeroRegion(buffer, other * halfBytes, halfBytes);
        endOfData = SilenceAhead;
        return;
    case SilenceAhead:
    case StreamStopped:
        // The last data has played: the per-frame update ends the sound.
        buffer->Stop();
        endOfData = StreamStopped;
        return;
    default:
        break;
    }
    refillHalf = other;
    halfStart[other] = streamPosition;
    int written = data->fillBuffer(buffer, streamPosition, other * halfBytes, halfBytes, loop != 0);
    if (written == 0)
        endOfData = SilenceAhead;
    else if (written < halfBytes)
        endOfData = LastDataAhead;
    streamPosition = data->tell();
}
