// Snow: the flakes' emitter, their step and the menu switch.
#include "functions/SnowInstance.h"

#include "base/LanguageManager.h"
#include "core/Timer.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "functions/FunctionHost.h"
#include "platform/DialogMenu.h"
#include "resources/AmbienceResources.h"

#include <stdlib.h>

#include <new>

// Runs the snow as one particle emitter whose existence is the on/off state: setSnow() creates or
// deletes it, and the menu, the stored flag and isOn() all follow from that. The emitter is given
// flakeStep(), which finds the instance through the first callback word and passes the flake to
// step(). What a flake must remember between steps lies in its own callback slots. update() keeps
// the box size that step() needs for wrapping, so it has to run before flakes move.
typedef DecoManager::Functions::Snow::Instance SnowInstance;

namespace {

const int32_t flagSnow = 0x8;

int randomBelow(int n)
{
    return rand() % n;
}

// A component in [-1, 1].
float randomUnit()
{
    return static_cast<float>(rand()) / static_cast<float>(RAND_MAX) * 2.0f - 1.0f;
}

} // namespace

SnowInstance* SnowInstance::create(Snow& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                   const bbox3d* roomBox, BaseEntityData* data, int fallMode)
{
    return new (std::nothrow) Instance(definition, view, decoration, roomBox, data, fallMode);
}

SnowInstance::Instance(Snow& definitionArgument, D3D::Device::SwapChain* viewArgument, Decoration* decorationArgument,
                       const bbox3d* roomBoxArgument, BaseEntityData* data, int fallModeArgument)
    : definition(definitionArgument), view(viewArgument), decoration(decorationArgument), emitter(nullptr),
      roomBox(roomBoxArgument), fallMode(fallModeArgument), density(0.5f)
{
    // The box size must be known before an emitter exists, since step() wraps flakes by it.
    update();
    setSnow(!data || (data->flags & flagSnow) != 0);
}

SnowInstance::~Instance()
{
    // The emitter holds a pointer to this instance in its callback word, so it goes first.
    setSnow(false);
    if (definition.preview == this)
        definition.preview = nullptr;
}

void SnowInstance::setSnow(bool on)
{
    if (!on) {
        delete emitter;
        emitter = nullptr;
        return;
    }
    if (emitter)
        return;
    StructTexture texture;
    texture.loadResource(String(L"Snow01"), String(L"bmp"), IDR_SNOW_FLAKE, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8,
                         D3DPOOL_MANAGED, -1, false);
    // Source colour added onto the scene; the flakes face the camera.
    emitter = new (std::nothrow) ParticleSystem::Emitter(D3DBLEND_SRCCOLOR, D3DBLEND_ONE, view, texture, flakeStep,
                                                         flakeCount, 1, 0, 0, 0);
    // Released before the null check, so the local texture is given back even when the emitter
    // could not be allocated.
    texture.release();
    if (!emitter)
        return;
    // flakeStep() is static and reaches the instance through this word; while it is 0 the flakes
    // are left alone.
    emitter->callbackWords[0] = reinterpret_cast<uintptr_t>(this);
    emitter->stopped = 0;
}

void SnowInstance::onCommand(int command, Window* window)
{
    if (command != commandSnow)
        return;
    setSnow(!isOn());
    if (DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr)
        room->saveRoomSettings();
    if (window) {
        FunctionHost::instance->clearMenuContext(window);
        FunctionHost::instance->wake(window);
    }
}

void SnowInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Snow"), commandSnow, MF_ENABLED);
    menu.check(isOn(), commandSnow);
}

void SnowInstance::writeData(BaseEntityData& record)
{
    // Touches its own bit and leaves the record's other flags as they are.
    if (isOn())
        record.flags |= flagSnow;
    else
        record.flags &= ~flagSnow;
}

void SnowInstance::update()
{
    if (roomBox)
        vec3d::minus(boxSize, roomBox->max, roomBox->min);
}

int SnowInstance::flakeStep(ParticleSystem::Particle* particle)
{
    Instance* self = reinterpret_cast<Instance*>(particle->emitter->callbackWords[0]);
    if (self)
        self->step(*particle);
    return 1;
}

void SnowInstance::step(ParticleSystem::Particle& flake)
{
    if (!roomBox)
        return;
    const vec3d& low = roomBox->min;
    const vec3d& high = roomBox->max;
    // References into the particle's slots, so that what is written here is still there at the
    // flake's next step.
    int& active = flake.callbackFlags[0];
    float& threshold = flake.callbackFloats[0];
    float& wobbleTimer = flake.callbackFloats[1];
    vec3d& wobble = flake.callbackVectors[0];
    // Age 0 marks a flake's first step, which scatters it through the box. In a box from -5 to 5
    // the random 0 to 999 gives positions from -5 to 4.99.
    if (flake.age == 0.0f) {
        flake.position.x = randomBelow(1000) * (high.x - low.x) * 0.001f + low.x;
        flake.position.y = randomBelow(1000) * (high.y - low.y) * 0.001f + low.y;
        flake.position.z = randomBelow(1000) * (high.z - low.z) * 0.001f + low.z;
        // The fall speed is drawn once, from 60 to 99 times 0.0009, or 0.054 to about 0.089, and
        // is not damped later.
        if (fallMode == fallRoom)
            flake.velocity.z = (randomBelow(40) + 60) * 0.0009f;
        else if (fallMode == fallPreview)
            flake.velocity.y = -(randomBelow(40) + 60) * 0.0009f;
        float size = (randomBelow(100) + 50) * 0.0002f;
        flake.halfSize = vec2d(size, size);
        // Thresholds run from 0.0001 to 0.9999, so density acts as the share of flakes that snow:
        // at 0.5 about 4000 of the 8000 take part, and at 0 none do.
        threshold = (randomBelow(9999) + 1) * 0.0001f;
        wobbleTimer = randomBelow(1000) * 0.3f;
        active = 0;
    }
    // Active means that the flake moves, not that it shows: it stays hidden until it first wraps
    // below.
    if (density >= threshold)
        active = 1;
    if (!active)
        return;

    const float* diffuse = view ? view->light.diffuse : nullptr;
    for (int c = 0; c < 3; ++c) {
        float value = diffuse ? diffuse[c] : 1.0f;
        // Light from 0 to 1 is mapped to 0.4 to 1, so flakes in the dark keep a grey of 102 and
        // full light gives 255.
        uint8_t byte = static_cast<uint8_t>((0.6f * value + 0.4f) * 255.0f);
        if (c == 0)
            flake.colour.r = byte;
        else if (c == 1)
            flake.colour.g = byte;
        else
            flake.colour.b = byte;
    }

    const float f = Timer::frameFactor.load();
    wobbleTimer -= f;
    if (wobbleTimer < 0.0f) {
        // A new sway is drawn when the timer runs out, which starts between 0 and 299.7 and falls
        // by the frame factor.
        wobble.set(randomUnit() * 0.005f, randomUnit() * 0.005f, randomUnit());
        wobbleTimer = randomBelow(1000) * 0.3f;
    }
    if (fallMode == fallRoom) {
        flake.velocity.x += wobble.x;
        flake.velocity.y += wobble.y;
        // Damping takes a tenth of the sideways speed per unit of frame factor: at a factor of 1,
        // 0.05 becomes 0.045. Without it the added sway would pile up.
        flake.velocity.x -= flake.velocity.x * 0.1f * f;
        flake.velocity.y -= flake.velocity.y * 0.1f * f;
    } else if (fallMode == fallPreview) {
        flake.velocity.x += wobble.x;
        // Here y is the fall axis, so the second sway component goes to z instead.
        flake.velocity.z += wobble.y;
        flake.velocity.x -= flake.velocity.x * 0.1f * f;
        flake.velocity.z -= flake.velocity.z * 0.1f * f;
    }
    wobble.x -= wobble.x * 0.1f * f;
    wobble.y -= wobble.y * 0.1f * f;

    bool wrapped = false;
    float* position[3] = {&flake.position.x, &flake.position.y, &flake.position.z};
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    const float sizes[3] = {boxSize.x, boxSize.y, boxSize.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A flake that leaves is moved by one box size and keeps its overshoot: with a box from 0
        // to 10, 10.02 becomes 0.02.
        if (*position[axis] < lows[axis]) {
            *position[axis] += sizes[axis];
            wrapped = true;
        } else if (*position[axis] > highs[axis]) {
            *position[axis] -= sizes[axis];
            wrapped = true;
        }
    }
    if (!wrapped)
        return;
    // Showing and hiding happen only at a wrap, so flakes appear and vanish at the box's edge and
    // not in mid-air.
    if (density >= threshold) {
        flake.hidden = 0;
    } else {
        active = 0;
        flake.hidden = 1;
    }
}
