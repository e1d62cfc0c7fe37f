// The physics description of a decoration package: material, friction, restitution,
// damping, density and the collision sounds with their stored data.
#pragma once

#include "core/FileArray.h"
#include "decorations/DecoManager.h"
#include "platform/SoundFile.h"

namespace D3D { class Device; }
#include "scene/EntityManager.h"

class DecoManager::Physics
{
public:
    explicit Physics(Package* owner);
    // clear.
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Frees the two custom sounds and empties their data.
    void clear();
    // Tags 1 to 10 and 0; false when the file took fewer bytes.
    bool write(FileInterface& file) const;
    // Frees the custom sounds, then reads tags until 0 or a failed read; fields without a
    // tag keep their values. False when the record ended without its tag 0.
    bool read(FileInterface& file);

    // The default body-contact sound (set by the window manager) or the custom one.
    Audio::File* getBodySound();
    Audio::File* getTerrainSound();
    // Linear 0.0001 + 0.0299 x setting, angular 0.001 + 0.029 x setting, when the entity
    // has a physics component.
    void applyDamping(EntityManager::Entity* entity) const;
    // Physics-kit material 3 of the scene gets friction and restitution.
    void applyMaterial(EntityManager* scene) const;
    // material = index, and every shape of every mesh of the owner takes it.
    void setMaterial(int index);
    // Stores useDefault; the custom sound goes; without useDefault the file at path becomes
    // the custom sound (nothing more when it cannot be opened).
    void setBodySound(int useDefault, const String& path);
    void setTerrainSound(int useDefault, const String& path);

    // The window manager's shared default sounds.
    static void setDefaultSounds(Audio::File* body, Audio::File* terrain);

    Package* owner;
    int32_t material;
    float friction;
    float restitution;
    float linearDamping;
    float angularDamping;
    float density;
    int32_t defaultBodySound;
    int32_t defaultTerrainSound;
    int32_t bodySoundType;
    int32_t terrainSoundType;
    FileArray bodySoundData;
    FileArray terrainSoundData;
    Audio::File* bodySound;
    Audio::File* terrainSound;

private:
    static Audio::File* defaultBody;
    static Audio::File* defaultTerrain;
};
