// Collision sounds of a rigid body: impacts from the contacts' normal speed, and a rolling
// sound that follows the smoothed sliding speed.
#include "scene/PhysicsNoise.h"

#include <math.h>
#include <new>

#include "core/CrashTrace.h"
#include "core/Timer.h"
#include "platform/Sound2D.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"

// Turns the contacts of one body into sound. Each contact passed to onContact can start a one-shot
// impact and can raise loudest. Each update then moves smoothed towards loudest and turns it into
// the volume that starts, adjusts or stops the looping rolling sound. spatial is fixed at
// construction and decides whether 3D or 2D sounds are made.
TRACE_FILE(L"scene/PhysicsNoise.cpp");

// rollingPosition points into the owner's matrix instead of copying it, so later reads follow the
// body. The matrix must outlive this object, and m41, m42 and m43 must lie next to each other to
// be read as a vector.
EntityManager::Physics::Noise::Noise(const matrix3d* matrix, bool isSpatial, float distance)
    : ownerMatrix(matrix), bodySound(nullptr), terrainSound(nullptr),
      rollingPosition(matrix ? reinterpret_cast<const vec3d*>(&matrix->m41) : nullptr), rolling2D(nullptr),
      rolling3D(nullptr), loudest(0.0f), smoothed(0.0f), stopped(0), spatial(isSpatial ? 1 : 0),
      maxDistance(distance), rollingVolumeNow(0.0f)
{
}

EntityManager::Physics::Noise::~Noise()
{
    // A null file only deletes the rolling sounds and creates nothing.
    setRollingSound(nullptr);
}

Audio::SoundData* EntityManager::Physics::Noise::soundOf(Audio::File* file)
{
    if (!file)
        return nullptr;
    return Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false, true, spatial != 0,
                                          false);
}

void EntityManager::Physics::Noise::setBodySound(Audio::File* file)
{
    bodySound = soundOf(file);
}

void EntityManager::Physics::Noise::setTerrainSound(Audio::File* file)
{
    terrainSound = soundOf(file);
}

void EntityManager::Physics::Noise::setRollingSound(Audio::File* file)
{
    delete rolling2D;
    delete rolling3D;
    // Cleared before the new data is fetched, because the early return below would otherwise leave
    // pointers to deleted sounds.
    rolling2D = nullptr;
    rolling3D = nullptr;
    Audio::SoundData* data = soundOf(file);
    if (!data)
        return;
    // At most one of the two rolling pointers is set; update and stop rely on this when they look
    // at rolling3D first.
    if (spatial) {
        rolling3D = new (std::nothrow) Audio::Sound3D(data);
        if (rolling3D) {
            rolling3D->setDistances(maxDistance, 0.1f);
            rolling3D->setPositionSource(rollingPosition);
        }
    } else {
        rolling2D = new (std::nothrow) Audio::Sound2D(data);
    }
}

float EntityManager::Physics::Noise::impactVolume(const vec3d& velocity, const vec3d& normal)
{
    // The length of this product equals the normal speed only when the normal lies along an axis.
    vec3d v(velocity.x * normal.x, velocity.y * normal.y, velocity.z * normal.z);
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return 0.0f;
    float s = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z) - 0.5f;
    // Contacts at 0.5 or slower are silent. For a length of 2.5, s is 2, x is 0.6 and the volume
    // about 0.72.
    if (!(s > 0.0f))
        return 0.0f;
    float x = s * 0.3f;
    if (x > 1.0f)
        x = 1.0f;
    return powf(x, 0.65f);
}

float EntityManager::Physics::Noise::slidingValue(const vec3d& velocity, const vec3d& normal)
{
    // Removing the part along the normal leaves the sliding part, which requires a normal of unit
    // length.
    float along = velocity.x * normal.x + velocity.y * normal.y + velocity.z * normal.z;
    vec3d t(velocity.x - normal.x * along, velocity.y - normal.y * along, velocity.z - normal.z * along);
    if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f)
        return 0.0f;
    float y = (sqrtf(t.x * t.x + t.y * t.y + t.z * t.z) - 0.05f) * 0.1f;
    // A negative base with a fractional exponent would make powf return NaN. A sliding speed of
    // 3.05 gives y = 0.3 and a result of about 0.52.
    if (y < 0.0f)
        y = 0.0f;
    if (y > 1.0f)
        y = 1.0f;
    return powf(y, 0.55f);
}

float EntityManager::Physics::Noise::smooth(float value, float target, float frameFactor)
{
    float k = frameFactor * 0.8f;
    // Without this limit a long frame would overshoot the target. From 0.2 towards 0.7 with factor
    // 1 the result is 0.6; from factor 1.25 on it lands on the target.
    if (k > 1.0f)
        k = 1.0f;
    return value + (target - value) * k;
}

float EntityManager::Physics::Noise::rollingVolume(float value)
{
    // The result is either 0 or above 0.48, so rolling sets in audibly instead of fading in from
    // nothing.
    return value > 0.08f ? value + 0.4f : 0.0f;
}

void EntityManager::Physics::Noise::playImpact(Audio::SoundData* data, float volume)
{
    if (!data)
        return;
    if (spatial) {
        Audio::Sound3D* sound = Audio::Sound3D::create(data);
        if (!sound)
            return;
        // The position is copied once, so the impact stays where it happened while the body moves
        // on.
        if (rollingPosition)
            sound->getPosition() = *rollingPosition;
        sound->setDistances(maxDistance, 0.1f);
        sound->setVolume(volume);
        sound->play(false);
    } else {
        Audio::Sound2D* sound = Audio::Sound2D::create(data);
        sound->setVolume(volume);
        sound->play(false);
    }
}

void EntityManager::Physics::Noise::onContact(const Contact& contact)
{
    // Sliding is measured even when silent, so the rolling sound starts right when audio does.
    float y = slidingValue(contact.relativeVelocity, contact.normal);
    // Several contacts can arrive before the next update, so the strongest one counts.
    if (y > loudest)
        loudest = y;
    if (!Audio::instance.isActive())
        return;
    float volume = impactVolume(contact.relativeVelocity, contact.normal);
    if (volume <= 0.0f)
        return;
    if (contact.partnerKind == 0)
        playImpact(terrainSound, volume);
    else if (contact.partnerKind == 1 || contact.partnerKind == 2)
        playImpact(bodySound, volume);
}

void EntityManager::Physics::Noise::update()
{
    // While stopped, smoothed keeps its value, and smoothing continues from there after resume.
    if (stopped)
        return;
    smoothed = smooth(smoothed, loudest, Timer::frameFactor.load());
    rollingVolumeNow = rollingVolume(smoothed);
    Audio::SoundInterface* sound = rolling3D ? static_cast<Audio::SoundInterface*>(rolling3D) : rolling2D;
    if (!sound)
        return;
    if (rolling3D)
        rolling3D->applyPosition();
    sound->setVolume(rollingVolumeNow);
    if (rollingVolumeNow > 0.01f) {
        // A loop that is already running must not be restarted on every step.
        if (!sound->isLooping())
            sound->play(true);
    } else {
        sound->stop();
    }
}

void EntityManager::Physics::Noise::stop()
{
    Audio::SoundInterface* sound = rolling3D ? static_cast<Audio::SoundInterface*>(rolling3D) : rolling2D;
    if (sound) {
        sound->setVolume(0.0f);
        sound->stop();
    }
    rollingVolumeNow = 0.0f;
    stopped = 1;
}

void EntityManager::Physics::Noise::resume()
{
    // Playback is not started here; the next update does that if the volume is high enough.
    stopped = 0;
}
