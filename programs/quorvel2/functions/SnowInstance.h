// Snow in a decoration's room: one emitter of 8000 flakes spread through the room box, each
// drifting, swaying and wrapping around the box; switched per decoration from its menu.
#pragma once

#include "core/BoundingBox.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Snow.h"
#include "nature/ParticleSystem.h"
#include "render/SwapChain.h"

class Decoration;

class DecoManager::Functions::Snow::Instance : public FuncInstInterface
{
public:
    static constexpr int commandSnow = 30034;
    static constexpr int flakeCount = 8000;
    // Flakes fall along +Z (towards a room's floor) and sway in x and y.
    static constexpr int fallRoom = 8;
    // Flakes fall along -Y (the editor's preview) and sway in x and z.
    static constexpr int fallPreview = 7;

    // Null when it cannot be allocated. Without stored data (a new placement) it snows, else
    // as the record's flag 0x8 says; room box is not owned and must outlive the instance.
    static Instance* create(Snow& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            const bbox3d* roomBox, BaseEntityData* data, int fallMode);
    Instance(Snow& definition, D3D::Device::SwapChain* view, Decoration* decoration, const bbox3d* roomBox,
             BaseEntityData* data, int fallMode);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool isOn() const { return emitter != nullptr; }
    // On makes the emitter (its flakes start hidden), off deletes it; nothing when already so.
    void setSnow(bool on);

    // ---- FuncInstInterface.
    // "Snow" switches the snow and saves the room's settings at once.
    void onCommand(int command, Window* window) override;
    // "Snow", checked while it snows.
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Flag 0x8 while it snows.
    void writeData(BaseEntityData& record) override;
    // The box's size follows the room box.
    void update() override;
    bool canIdle() const override { return !isOn(); }

    // The emitter's per-flake step (the instance is the emitter's first callback word);
    // flakes live for ever.
    static int flakeStep(ParticleSystem::Particle* particle);

    ParticleSystem::Emitter* getEmitter() const { return emitter; }
    const vec3d& getBoxSize() const { return boxSize; }
    int getFallMode() const { return fallMode; }
    float getDensity() const { return density; }

private:
    void step(ParticleSystem::Particle& flake);

    Snow& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    ParticleSystem::Emitter* emitter;
    const bbox3d* roomBox;
    vec3d boxSize;
    int fallMode;
    float density;
};
