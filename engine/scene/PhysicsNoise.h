// The sounds of a rigid body: an impact sound for every hard contact (one for bodies, one for
// the terrain) and a rolling sound whose volume follows how fast the body slides.
#pragma once

#include <stdint.h>

#include "core/Matrix.h"
#include "platform/AudioDevice.h"
#include "scene/Physics.h"


class EntityManager::Physics::Noise
{
public:
    // Sounds are made by Physics::createNoise; without them the record stays silent.
    Noise(const matrix3d* ownerMatrix, bool spatial, float maxDistance);
    ~Noise();
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    // Replace the impact sounds by the data of a file; null clears.
    void setBodySound(Audio::File* file);
    void setTerrainSound(Audio::File* file);
    // The looping rolling sound; null clears.
    void setRollingSound(Audio::File* file);

    // One side of a contact: an impact sound and the frame's loudest sliding value.
    void onContact(const Contact& contact);
    // Once per step after the body's sync: the smoothed rolling volume.
    void update();
    void stop();
    void resume();

    // Impact volume of a contact (after the 0.65 power), 0 when it makes no sound:
    // v = relative velocity times normal component by component, min(0.3 (|v| - 0.5), 1).
    static float impactVolume(const vec3d& relativeVelocity, const vec3d& normal);
    // Sliding value of a contact: the tangential speed t, ((|t| - 0.05) 0.1) clamped to
    // [0, 1], to the power 0.55.
    static float slidingValue(const vec3d& relativeVelocity, const vec3d& normal);
    // Next smoothed value after a frame of the given time factor.
    static float smooth(float smoothed, float loudest, float frameFactor);
    // The rolling sound's volume for a smoothed value.
    static float rollingVolume(float smoothed);

    const matrix3d* ownerMatrix;
    Audio::SoundData* bodySound;
    Audio::SoundData* terrainSound;
    const vec3d* rollingPosition;
    Audio::Sound2D* rolling2D;
    Audio::Sound3D* rolling3D;
    float loudest;
    float smoothed;
    int32_t stopped;
    int32_t spatial;
    float maxDistance;
    // The volume the rolling sound was last given.
    float rollingVolumeNow;

private:
    Audio::SoundData* soundOf(Audio::File* file);
    void playImpact(Audio::SoundData* data, float volume);
};
