// The decoration physics description: its record, the damping mapping and the sounds.
#include "decorations/DecoPhysics.h"

#include "core/FileSystem.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "base/TaggedRecord.h"
#include "scene/Entity.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"

using namespace TaggedRecord;

// Keeps the physical settings of a decoration package and its two collision sounds, and moves them
// between the package file, the scene and audio files on disk. Each sound has a default flag, a
// type, the raw file bytes and a sound object made from those bytes; the flag decides whether a
// getter returns the shared default or the custom object. Writing stores the flag and the bytes
// under separate tags, and reading rebuilds the sound objects from them. Custom sounds belong to
// their Physics object and are freed with it, while the shared defaults are only pointed to.
Audio::File* DecoManager::Physics::defaultBody = nullptr;
Audio::File* DecoManager::Physics::defaultTerrain = nullptr;

namespace
{
    Audio::File* makeSound(FileArray& data, int type, const String& name)
    {
        // The array has just been filled, so its position is set to the start before the sound
        // object gets it.
        data.seek(0, SeekStart);
        return new Audio::File(&data, type, name, false);
    }

    void freeSound(Audio::File*& sound)
    {
        // The pointer is nulled at the end, so a repeated call, such as clear followed by the
        // destructor, does nothing.
        if (sound) {
            sound->close();
            delete sound;
        }
        sound = nullptr;
    }

    bool writeSound(FileInterface& file, int32_t useDefault, int32_t type, FileArray& data)
    {
        // With the default flag set nothing follows the sound's tag, and readSound returns early
        // in the same way. The two must stay in step or the following tags would be misread.
        return useDefault || (writeInt(file, type) && writeBlob(&data, file));
    }

    bool readSound(FileInterface& file, int32_t useDefault, int32_t& type, FileArray& data, Audio::File*& sound)
    {
        // The flag must already be known here, so tag 7 has to precede tag 8 in the file, and tag
        // 9 tag 10. With tag 7 holding 1, tag 8 is followed at once by tag 9.
        if (useDefault)
            return true;
        int32_t storedType;
        if (!readInt(file, storedType))
            return false;
        data.clear();
        if (!readBlob(data, file, false, false, 0))
            return false;
        // Taken over only once the blob was read, so a failed read leaves the earlier type in
        // place.
        type = storedType;
        String name;
        name.makeRandom(10);
        freeSound(sound);
        sound = makeSound(data, type, name);
        return true;
    }

    void loadSound(int useDefault, const String& path, int32_t& flag, int32_t& type, FileArray& data,
                   Audio::File*& sound)
    {
        flag = useDefault;
        // The old sound object goes before the bytes it was made from.
        freeSound(sound);
        data.clear();
        if (useDefault)
            return;
        FileInterface* file = FileSystem::open(path, false, true, true);
        // On this path the flag is 0 and the sound null, so the getter returns null and not the
        // default sound.
        if (!file->isOpen()) {
            file->close();
            return;
        }
        type = Audio::File::typeFromExtension(path);
        if (data.assignFromFile(*file))
            sound = makeSound(data, type, path.getFileName());
        file->close();
    }
}

DecoManager::Physics::Physics(Package* owner)
    : owner(owner), material(1), friction(0.45f), restitution(0.05f), linearDamping(0.1f),
      angularDamping(0.1f), density(0.5f), defaultBodySound(1), defaultTerrainSound(1), bodySoundType(0),
      terrainSoundType(0), bodySoundData(4094), terrainSoundData(4094), bodySound(nullptr),
      terrainSound(nullptr)
{
}

DecoManager::Physics::~Physics()
{
    clear();
}

void DecoManager::Physics::clear()
{
    freeSound(bodySound);
    freeSound(terrainSound);
    bodySoundData.clear();
    terrainSoundData.clear();
}

bool DecoManager::Physics::write(FileInterface& file) const
{
    Physics& self = const_cast<Physics&>(*this);
    return writeInt(file, 1) && writeInt(file, material) && writeInt(file, 2) && writeFloat(file, friction) &&
           writeInt(file, 3) && writeFloat(file, restitution) && writeInt(file, 4) &&
           writeFloat(file, linearDamping) && writeInt(file, 5) && writeFloat(file, angularDamping) &&
           writeInt(file, 6) && writeFloat(file, density) && writeInt(file, 7) &&
           writeInt(file, defaultBodySound) && writeInt(file, 8) &&
           writeSound(file, defaultBodySound, bodySoundType, self.bodySoundData) && writeInt(file, 9) &&
           writeInt(file, defaultTerrainSound) && writeInt(file, 10) &&
           writeSound(file, defaultTerrainSound, terrainSoundType, self.terrainSoundData) && writeInt(file, 0);
}

bool DecoManager::Physics::read(FileInterface& file)
{
    // Only the sounds are reset. The default flags stay, so a record without tag 7 has its tag 8
    // read by the flag the object held before.
    clear();
    return readTags(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readInt(file, material);
        case 2: return readFloat(file, friction);
        case 3: return readFloat(file, restitution);
        case 4: return readFloat(file, linearDamping);
        case 5: return readFloat(file, angularDamping);
        case 6: return readFloat(file, density);
        case 7: return readInt(file, defaultBodySound);
        case 8: return readSound(file, defaultBodySound, bodySoundType, bodySoundData, bodySound);
        case 9: return readInt(file, defaultTerrainSound);
        case 10: return readSound(file, defaultTerrainSound, terrainSoundType, terrainSoundData, terrainSound);
        default: return true;
        }
    });
}

Audio::File* DecoManager::Physics::getBodySound()
{
    return defaultBodySound ? defaultBody : bodySound;
}

Audio::File* DecoManager::Physics::getTerrainSound()
{
    return defaultTerrainSound ? defaultTerrain : terrainSound;
}

void DecoManager::Physics::applyDamping(EntityManager::Entity* entity) const
{
    if (!entity || !entity->hasPhysics())
        return;
    // A setting of 0.1 gives 0.0001 + 0.0299 x 0.1 = 0.00309 linear and 0.001 + 0.029 x 0.1 =
    // 0.0039 angular damping; a setting of 1 gives 0.03 for both.
    entity->getPhysics()->setLinearDamping(0.0001f + (0.03f - 0.0001f) * linearDamping);
    entity->getPhysics()->setAngularDamping(0.001f + (0.03f - 0.001f) * angularDamping);
}

void DecoManager::Physics::applyMaterial(EntityManager* scene) const
{
    // The index is the constant 3, not the material field, so packages applied to one scene in
    // turn overwrite the same slot.
    if (scene && scene->physics)
        scene->physics->setMaterial(3, friction, restitution);
}

void DecoManager::Physics::setMaterial(int index)
{
    material = index;
    // Without an owner there are no shapes to update and only the field changes.
    if (!owner)
        return;
    for (SCList<Mesh>::Node* m = owner->getMeshes().getHead(); m; m = m->next)
        for (SCList<Geometry>::Node* g = m->element->getGeometries().getHead(); g; g = g->next)
            g->element->setMaterial(index);
}

void DecoManager::Physics::setBodySound(int useDefault, const String& path)
{
    loadSound(useDefault, path, defaultBodySound, bodySoundType, bodySoundData, bodySound);
}

void DecoManager::Physics::setTerrainSound(int useDefault, const String& path)
{
    loadSound(useDefault, path, defaultTerrainSound, terrainSoundType, terrainSoundData, terrainSound);
}

void DecoManager::Physics::setDefaultSounds(Audio::File* body, Audio::File* terrain)
{
    // The previous defaults are not deleted here, so whoever made them must free them, and must
    // keep the new ones alive while they are in use.
    defaultBody = body;
    defaultTerrain = terrain;
}
