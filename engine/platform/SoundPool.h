// Taking a sound of either kind from its pool, or its null sound when none can be made.
#pragma once

#include "platform/AudioDevice.h"
#include "platform/SoundData.h"
#include "platform/SoundInterface.h"

template<class T> T* Audio::SoundInterface::createPooled(SoundData* data)
{
    if (data && Audio::instance.isActive() && data->canProvideBuffer()) {
        T* sound = MemoryFactory<T, 16>::acquire();
        if (sound) {
            sound->attach(data);
            sound->autoRelease = 1;
            return sound;
        }
    }
    T::nullSound.autoRelease = 1;
    return &T::nullSound;
}
