// Sounds in space: the pool, the null sound, the 3D buffer with position and distances.
#include "platform/Sound3D.h"

#include "platform/SoundPool.h"

#include <math.h>

// Adds a position and two distances to the base sound by holding a second interface, buffer3D, on
// the same DirectSound buffer. createBuffer obtains it and sends the stored placement, tick sends
// the position again, and releaseBuffer drops it before the base gives the buffer up. The setters
// store their values first, so a placement chosen without a buffer takes effect once one is made.
// attach restores the defaults, so a placement of one's own has to be set after it.
Audio::Sound3D Audio::Sound3D::nullSound{Audio::SoundInterface::NullTag{}};

namespace {
const float defaultMaximumDistance = 100.0f;
const float defaultDistanceExponent = 0.1f;
}

Audio::Sound3D::Sound3D() : buffer3D(nullptr), positionSource(&position), minimumDistance(0.0f), maximumDistance(0.0f)
{
    resetPlacement();
}

Audio::Sound3D::Sound3D(SoundData* data)
    : SoundInterface(data), buffer3D(nullptr), positionSource(&position), minimumDistance(0.0f), maximumDistance(0.0f)
{
    resetPlacement();
}

Audio::Sound3D::Sound3D(NullTag tag)
    : SoundInterface(tag), buffer3D(nullptr), positionSource(&position), minimumDistance(0.0f), maximumDistance(0.0f)
{
    resetPlacement();
}

Audio::Sound3D::~Sound3D()
{
    stop();
}

void Audio::Sound3D::resetPlacement()
{
    positionSource = &position;
    maximumDistance = defaultMaximumDistance;
    // 100 ^ 0.1 is about 1.58, the distance within which the sound plays at full volume.
    minimumDistance = powf(defaultMaximumDistance, defaultDistanceExponent);
}

Audio::Sound3D* Audio::Sound3D::create(SoundData* data)
{
    return createPooled<Sound3D>(data);
}

void Audio::Sound3D::attach(SoundData* newData)
{
    if (null)
        return;
    SoundInterface::attach(newData);
    buffer3D = nullptr;
    resetPlacement();
}

void Audio::Sound3D::release()
{
    if (!isPooled() || !isInUse())
        return;
    // The virtual releaseBuffer also drops buffer3D, so the next user of the pooled object starts
    // with neither interface.
    if (buffer)
        releaseBuffer();
    state = Stopped;
    MemoryFactory<Sound3D, 16>::release(this);
}

int Audio::Sound3D::createBuffer()
{
    if (!SoundInterface::createBuffer())
        return 0;
    // Data set up without 3D control gives no 3D buffer; the sound then plays unplaced.
    void* queried = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(IID_IDirectSound3DBuffer, &queried)))
        buffer3D = static_cast<IDirectSound3DBuffer*>(queried);
    // A borrowed buffer may still carry the placement of the sound that used it before, so both
    // are sent before it plays.
    applyPosition();
    applyDistances();
    return 1;
}

void Audio::Sound3D::startBuffer(bool looping)
{
    if (buffer)
        SoundInterface::startBuffer(looping);
}

void Audio::Sound3D::tick()
{
    applyPosition();
}

void Audio::Sound3D::releaseBuffer()
{
    if (buffer3D) {
        buffer3D->Release();
        buffer3D = nullptr;
    }
    SoundInterface::releaseBuffer();
}

void Audio::Sound3D::setPositionSource(const vec3d* source)
{
    if (null)
        return;
    // Only the pointer is kept: the vector must outlive its use here, until another source is set
    // or attach returns to the own position.
    positionSource = source;
    applyPosition();
}

void Audio::Sound3D::setDistances(float maximum, float exponent)
{
    if (null)
        return;
    maximumDistance = maximum;
    // For a maximum above 1, an exponent between 0 and 1 keeps the minimum below it: 400 and 0.5
    // give 20.
    minimumDistance = powf(maximum, exponent);
    applyDistances();
}

void Audio::Sound3D::applyPosition()
{
    if (buffer3D && positionSource)
        buffer3D->SetPosition(positionSource->x, positionSource->y, positionSource->z, DS3D_IMMEDIATE);
}

void Audio::Sound3D::applyDistances()
{
    if (!buffer3D)
        return;
    buffer3D->SetMinDistance(minimumDistance, DS3D_IMMEDIATE);
    buffer3D->SetMaxDistance(maximumDistance, DS3D_IMMEDIATE);
}
