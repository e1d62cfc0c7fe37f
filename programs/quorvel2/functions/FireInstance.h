// A burning decoration: one particle emitter of 42 flames per fire source, with a looping 3D
// sound for a source that brings one; a source burns only while its nearest light is on.
#pragma once

#include "core/Matrix.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Fire.h"
#include "nature/ParticleSystem.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

class Decoration;
class DecorationLight;

class DecoManager::Functions::Fire::Instance : public FuncInstInterface
{
public:
    static constexpr int particleCount = 42;

    // One fire source's flames.
    struct Object
    {
        Object() : owner(nullptr), source(nullptr), index(0), light(nullptr), ownFlicker(nullptr), emitter(nullptr),
                   sound(nullptr) {}
        // Stops burning and frees the own flicker.
        ~Object();
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;

        // The light it follows, or its own flicker without one.
        void build(Instance* instance, Source* fireSource, int sourceIndex);
        // Emitter (and sound) on or off.
        void burn(bool on);
        // Burning follows the light; the emitter takes its place and drift from world.
        void step(const matrix3d& world);
        // It burns without a light, or while the light's power is above 0.001.
        bool shouldBurn() const;

        Instance* owner;
        Source* source;
        int index;
        DecorationLight* light;
        LightProj::Flicker* ownFlicker;
        ParticleSystem::Emitter* emitter;
        Audio::Sound3D* sound;
    };

    // Null when it cannot be allocated. decoration is null for the editor's preview.
    static Instance* create(Fire& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    Instance(Fire& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // The objects are built again when the number of sources changed; the emitters' scale.
    void update() override;
    // Every object's step.
    void preRender(const matrix3d& world) override;

    // The emitter's per-flame step (the object is the emitter's first callback word); flames
    // live for ever.
    static int particleStep(ParticleSystem::Particle* particle);

    int getObjectCount() const { return objectCount; }
    Object* getObject(int index) const { return index >= 0 && index < objectCount ? &objects[index] : nullptr; }
    Decoration* getDecoration() const { return decoration; }
    D3D::Device::SwapChain* getView() const { return view; }
    Fire& getDefinition() const { return definition; }

private:
    void buildObjects();

    Fire& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    Object* objects;
    int objectCount;
};
