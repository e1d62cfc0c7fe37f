// Fire: the sources' emitters and sounds, burning under their lights, and the flames' step.
#include "functions/FireInstance.h"

#include "core/Timer.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationLight.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"
#include "resources/AmbienceResources.h"

#include <math.h>
#include <stdlib.h>

#include <new>

// Keeps one Object per fire source of the definition and drives its emitter, sound and flicker.
// The constructor builds the objects, update builds them again when the source list differs, and
// preRender steps each one with the world matrix. Object::step hands the emitter its place and
// drift through callback slots, and particleStep reads them there for each flame. The objects
// point at the definition's sources instead of copying them, so changed looks show at the next
// step. Without a decoration the instance is a preview: silent, unlit and with y as its upward
// axis.
typedef DecoManager::Functions::Fire::Instance FireInstance;

namespace {

const float lightOnPower = 0.001f;

float random01()
{
    return static_cast<float>(rand()) / 32767.0f;
}

// Clamps before the cast, since converting a float outside the byte's range is undefined.
// Fractions are cut off: 12.9 gives 12.
uint8_t toByte(float value)
{
    if (value <= 0.0f)
        return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

} // namespace

FireInstance* FireInstance::create(Fire& definition, D3D::Device::SwapChain* view, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

FireInstance::Instance(Fire& definitionArgument, D3D::Device::SwapChain* viewArgument, Decoration* decorationArgument)
    : definition(definitionArgument), view(viewArgument), decoration(decorationArgument), objects(nullptr),
      objectCount(0)
{
    buildObjects();
    update();
}

FireInstance::~Instance()
{
    delete[] objects;
    // Cleared only if it still names this instance; another preview may have taken the place.
    if (definition.preview == this)
        definition.preview = nullptr;
}

void FireInstance::buildObjects()
{
    delete[] objects;
    objects = nullptr;
    // Stays 0 on both early returns below, so the loops over objects do nothing after a failed
    // allocation.
    objectCount = 0;
    const int count = definition.getSourceCount();
    if (count <= 0)
        return;
    objects = new (std::nothrow) Object[count];
    if (!objects)
        return;
    objectCount = count;
    int i = 0;
    // i must equal the source's place in the list, because the object later asks the definition
    // for its sound by this index.
    for (SCList<Source>::Node* node = definition.sources.getHead(); node && i < count; node = node->next, ++i)
        objects[i].build(this, node->element, i);
}

void FireInstance::update()
{
    // A read of the package replaces the sources even when their number stays.
    bool same = definition.getSourceCount() == objectCount;
    int i = 0;
    // The old pointers are only compared here, not followed, as their sources may be gone. Equal
    // counts keep i inside the array.
    for (SCList<Source>::Node* node = definition.sources.getHead(); same && node; node = node->next, ++i)
        same = objects[i].source == node->element;
    if (!same)
        buildObjects();
    const float decorationScale = decoration ? decoration->getScale() : 1.0f;
    // Only burning objects need the scale now; burn works out the same product when an emitter
    // starts later.
    for (i = 0; i < objectCount; ++i)
        if (objects[i].emitter)
            objects[i].emitter->callbackFloats[0] = objects[i].source->getEmitterScale() * decorationScale;
}

void FireInstance::preRender(const matrix3d& world)
{
    for (int i = 0; i < objectCount; ++i)
        objects[i].step(world);
}

FireInstance::Object::~Object()
{
    burn(false);
    delete ownFlicker;
}

// Runs once on a fresh Object, as buildObjects allocates a new array each time. The light is
// searched from the source's place in the world, which is the translation row of local times
// world. With no light found, or in the preview, the object gets a flicker of its own.
void FireInstance::Object::build(Instance* instance, Source* fireSource, int sourceIndex)
{
    owner = instance;
    source = fireSource;
    index = sourceIndex;
    if (Decoration* decoration = instance->decoration) {
        matrix3d local, placed;
        source->getMatrix(local);
        placed.multiply(local, decoration->worldMatrix);
        int lightIndex = -1;
        light = decoration->findNearestLight(placed.getRow(4), lightIndex);
    }
    if (!light)
        ownFlicker = new (std::nothrow) LightProj::Flicker;
    burn(shouldBurn());
}

bool FireInstance::Object::shouldBurn() const
{
    return !light || light->getPower() > lightOnPower;
}

// May be called every frame: switching on does nothing while an emitter exists, and switching off
// does nothing when all is gone. If the emitter could not be allocated, the next step tries again.
void FireInstance::Object::burn(bool on)
{
    if (!on) {
        delete emitter;
        emitter = nullptr;
        if (sound) {
            sound->stop();
            delete sound;
            sound = nullptr;
        }
        return;
    }
    if (emitter || !owner)
        return;
    StructTexture texture;
    texture.loadResource(String(L"Fire01"), String(L"dds"), IDR_FIRE_PARTICLE, -1, -1, nullptr, 0, D3DFMT_UNKNOWN,
                         D3DPOOL_MANAGED, -1, false);
    emitter = new (std::nothrow) ParticleSystem::Emitter(D3DBLEND_SRCCOLOR, D3DBLEND_ONE, owner->view, texture,
                                                         particleStep, particleCount, 1, 0, 0, 0);
    // Released before the null test, so that a failed allocation does not keep the texture.
    texture.release();
    if (!emitter)
        return;
    // The emitter holds the address of this object, so the object must stay in place while it
    // burns; that is why copying is deleted and the destructor removes the emitter.
    emitter->callbackWords[0] = reinterpret_cast<uintptr_t>(this);
    emitter->callbackFlags[0] = owner->decoration ? 0 : 1;
    emitter->callbackFloats[0] = source->getEmitterScale() * (owner->decoration ? owner->decoration->getScale() : 1.0f);
    emitter->stopped = 0;

    Audio::File* file = owner->decoration ? owner->definition.getSoundFile(index) : nullptr;
    Audio::SoundData* data =
        file ? Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false, true, true, false)
             : nullptr;
    if (data && (sound = new (std::nothrow) Audio::Sound3D(data))) {
        sound->setPauseExempt(true);
        sound->play(true);
    }
}

void FireInstance::Object::step(const matrix3d& world)
{
    // Comes first, since the light may have gone on or off since the last frame and the slots
    // below need an emitter.
    burn(shouldBurn());
    if (!emitter)
        return;
    matrix3d local, placed;
    source->getMatrix(local);
    placed.multiply(local, world);
    emitter->callbackVectors[0] = placed.getRow(4);
    const bool preview = owner->decoration == nullptr;
    const float strength = source->flicker * (preview ? 0.1f : owner->decoration->getScale());
    if (ownFlicker)
        ownFlicker->update(strength);
    // The last branch makes the whole expression a temporary, so offset is a copy whose life the
    // reference extends.
    const vec3d& offset = light ? static_cast<LightProj::Flicker*>(light)->offset : ownFlicker ? ownFlicker->offset
                                                                                               : vec3d();
    // The preview rises along y and a decoration along negative z, so y and z change places for
    // the preview.
    emitter->callbackVectors[1] = preview ? vec3d(offset.x, offset.z, offset.y) : offset;
}

int FireInstance::particleStep(ParticleSystem::Particle* particle)
{
    ParticleSystem::Emitter* emitter = particle->emitter;
    const Object* object = reinterpret_cast<const Object*>(emitter->callbackWords[0]);
    if (!object || !object->source)
        return 1;
    const Source& s = *object->source;
    const bool preview = emitter->callbackFlags[0] != 0;
    const float scale = emitter->callbackFloats[0];
    float& t = particle->callbackFloats[0];
    float& size0 = particle->callbackFloats[1];
    float& angle0 = particle->callbackFloats[2];
    float& angle1 = particle->callbackFloats[3];
    float& size1 = particle->callbackFloats[4];
    float& fade = particle->callbackFloats[5];
    float& speed = particle->callbackFloats[6];
    int& started = particle->callbackFlags[0];
    int& restart = particle->callbackFlags[1];
    if (!started) {
        // A random starting phase keeps the flames from rising in step with each other.
        started = 1;
        restart = 1;
        t = random01();
    }
    if (restart) {
        restart = 0;
        // Violence widens the spread downwards: at 0 each flame starts at 0.45, at 0.5 between
        // 0.225 and 0.45, at 1 between 0 and 0.45.
        size0 = (random01() * s.violence + 1.0f - s.violence) * 0.45f;
        angle0 = random01() * 360.0f;
        // At swirl 1 a flame turns by up to 360 degrees either way during its life.
        angle1 = (0.5f - random01()) * 720.0f * s.swirl + angle0;
        size1 = (random01() * s.violence + 1.0f - s.violence) * 0.2f * s.finalSize;
        fade = random01() * 23.0f + 1.0f;
        speed = random01() * 0.25f + 0.75f;
    }
    particle->noMotion = 1;
    particle->hidden = 0;

    // A higher diffraction holds the starting size longer: at t = 0.5 growth is about 0.59 for
    // diffraction 0 and 0.15 for 1.
    const float growth = powf(t, 2.0f * s.diffraction + 0.75f);
    float fadeIn = 1.4f * t - 0.2f;
    fadeIn = fadeIn < 0.0f ? 0.0f : fadeIn > 1.0f ? 1.0f : fadeIn;
    // fadeIn is 0 up to t = 1/7 and 1 from 6/7, and the second factor reaches 0 at t = 1. A flame
    // is therefore dark at both ends, which hides the jump back to the origin.
    const float intensity = fadeIn * (1.0f - powf(t, fade));
    // Keeps red and green low early in the life so the root looks blue: with blueZone 1, t = 0.5
    // gives 1/64.
    const float blue = s.blueZone > 0.0f ? powf(t, 6.0f * s.blueZone) : 1.0f;
    // Rises slowly, then faster: t = 0.5 has covered 0.3 of the height, t = 1 all of it.
    const float rise = t * (0.8f * t + 0.2f) * scale * speed;

    const vec3d& origin = emitter->callbackVectors[0];
    const vec3d& drift = emitter->callbackVectors[1];
    // Drift grows with t, so the root stays in place while the tip sways.
    particle->position.set(origin.x + drift.x * t, origin.y + drift.y * t, origin.z + drift.z * t);
    if (preview)
        particle->position.y += rise;
    else
        particle->position.z -= rise;
    const float size = (size0 * (1.0f - growth) + size1 * growth) * scale;
    particle->halfSize = vec2d(size, size);
    const uint8_t warm = toByte((40.0f * (1.0f - t) + 255.0f * blue) * intensity);
    particle->colour.r = warm;
    particle->colour.g = warm;
    particle->colour.b = toByte(255.0f * intensity);
    const float radians = (angle0 * (1.0f - t) + angle1 * t) * 3.14159265f / 180.0f;
    const float c = cosf(radians), sn = sinf(radians);
    particle->textureMatrix.m11 = c;
    particle->textureMatrix.m12 = sn;
    particle->textureMatrix.m21 = -sn;
    particle->textureMatrix.m22 = c;

    // At a frame factor of 1 a life takes about 29 steps. The overshoot past 1 is kept, and the
    // new random values are drawn at the next call.
    t += Timer::frameFactor.load() * 0.035f;
    if (t > 1.0f) {
        t -= 1.0f;
        restart = 1;
    }
    return 1;
}
