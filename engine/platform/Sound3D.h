// A sound placed in space: DirectSound 3D position and distances, following a vector of
// its user or its own position. Pooled like Sound2D.
#pragma once

#include "core/MemoryFactory.h"
#include "core/Vector.h"
#include "platform/SoundInterface.h"

class Audio::Sound3D : public Audio::SoundInterface, public MemoryFactory<Audio::Sound3D, 16>
{
public:
    // The stand-in handed out when no sound can be made: every operation does nothing.
    static Sound3D nullSound;

    Sound3D();
    explicit Sound3D(SoundData* data);
    // Stops while still a 3D sound, so the 3D buffer is given back too.
    ~Sound3D() override;

    // A pooled, auto-release sound attached to data when the audio is active and the data
    // can give a buffer; else the null sound. Never null.
    static Sound3D* create(SoundData* data);

    // Also follows its own position again, with the distances (100, 0.1).
    void attach(SoundData* data) override;
    bool is3D() const override { return true; }
    void release() override;
    // Also takes the 3D buffer and applies position and distances.
    int createBuffer() override;
    void startBuffer(bool looping) override;
    // Applies the position.
    void tick() override;
    // Gives the 3D buffer back first.
    void releaseBuffer() override;

    // Follows source from now on (read again at every tick; null: no position updates);
    // applies it at once.
    void setPositionSource(const vec3d* source);
    // Maximum distance = maximum, minimum distance = maximum ^ exponent; applied at once
    // when a 3D buffer exists, else at the next createBuffer.
    void setDistances(float maximum, float exponent);
    // SetPosition of the position source, immediate.
    void applyPosition();
    // SetMinDistance and SetMaxDistance, immediate.
    void applyDistances();

    vec3d& getPosition() { return position; }
    const vec3d* getPositionSource() const { return positionSource; }
    float getMinimumDistance() const { return minimumDistance; }
    float getMaximumDistance() const { return maximumDistance; }
    IDirectSound3DBuffer* getBuffer3D() const { return buffer3D; }

private:
    explicit Sound3D(NullTag tag);
    void resetPlacement();

    vec3d position;
    IDirectSound3DBuffer* buffer3D;
    const vec3d* positionSource;
    float minimumDistance;
    float maximumDistance;
};
