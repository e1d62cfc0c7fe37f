// A plain (2D) sound. Played-and-forgotten sounds come from a pool of 16 per block and go
// back to it by themselves; others are owned by their user.
#pragma once

#include "core/MemoryFactory.h"
#include "platform/SoundInterface.h"

class Audio::Sound2D : public Audio::SoundInterface, public MemoryFactory<Audio::Sound2D, 16>
{
public:
    // The stand-in handed out when no sound can be made: every operation does nothing.
    static Sound2D nullSound;

    Sound2D() = default;
    explicit Sound2D(SoundData* data) : SoundInterface(data) {}

    // A pooled, auto-release sound attached to data when the audio is active and the data
    // can give a buffer; else the null sound. Never null.
    static Sound2D* create(SoundData* data);
    // A pooled sound of data at volume, played once and forgotten. Tells the play hook first.
    static void playOnce(SoundData* data, float volume);

    // Test hook: called with the data (null for none) of every sound played through playOnce,
    // whether or not the audio is active. Null (the default) calls nothing.
    typedef void (*PlayHook)(SoundData* data);
    static PlayHook playHook;

    void attach(SoundData* data) override;
    SoundInterface* setFrequencyFactor(float factor) override;
    bool is2D() const override { return true; }
    // A pooled sound, stopped, goes back to its pool; nothing for others.
    void release() override;

private:
    explicit Sound2D(NullTag tag) : SoundInterface(tag) {}
};
