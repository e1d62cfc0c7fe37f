// Plain sounds: the pool, the null sound and the 2D variants of the virtual operations.
#include "platform/Sound2D.h"

#include "platform/SoundPool.h"

Audio::Sound2D Audio::Sound2D::nullSound{Audio::SoundInterface::NullTag{}};

Audio::Sound2D* Audio::Sound2D::create(SoundData* data)
{
    return createPooled<Sound2D>(data);
}

void Audio::Sound2D::attach(SoundData* newData)
{
    if (null)
        return;
    SoundInterface::attach(newData);
}

Audio::SoundInterface* Audio::Sound2D::setFrequencyFactor(float factor)
{
    if (null)
        return this;
    return SoundInterface::setFrequencyFactor(factor);
}

void Audio::Sound2D::release()
{
    if (!isPooled() || !isInUse())
        return;
    // A pooled sound waits stopped and without a buffer for its next user.
    if (buffer)
        releaseBuffer();
    state = Stopped;
    MemoryFactory<Sound2D, 16>::release(this);
}

Audio::Sound2D::PlayHook Audio::Sound2D::playHook = nullptr;

void Audio::Sound2D::playOnce(SoundData* data, float volume)
{
    if (playHook)
        playHook(data);
    Sound2D* sound = create(data);
    sound->setVolume(volume);
    sound->play(false);
}
